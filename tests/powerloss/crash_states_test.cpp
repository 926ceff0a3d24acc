// The persistence model is as weak as it says: a model that kept too much
// would pass any store. Each case lists every content the file can be left
// with after a crash at any point ("-" for no file).
#include "crash_states.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using power_loss::Operation;

const std::string Folder = "/r";
const std::string File = "/r/f";
const std::string Temp = "/r/f.tmp";
const std::string Block(4096, 'a');

Operation Write(const std::string& path, const std::string& data, long long at = 0) {
    return Operation{Operation::Write, path, "", data, at};
}

struct Case {
    const char* name;
    std::string before;  // the file's content, "-" for none
    std::vector<Operation> operations;
    std::set<std::string> left;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case Cases[] = {
    // Unflushed data is kept in any prefix of 4 KiB blocks; its name may last alone.
    {"UnflushedWritesKeepAnyPrefixOfBlocks",
     "-",
     {Operation{Operation::Create, File}, Write(File, Block + "b")},
     {"-", "", Block, Block + "b"}},
    {"AFlushedFileInAnUnflushedFolderMayVanish",
     "-",
     {Operation{Operation::Create, File}, Write(File, "x"), Operation{Operation::Sync, File}},
     {"-", "", "x"}},
    {"AFlushedFolderKeepsTheName",
     "-",
     {Operation{Operation::Create, File}, Operation{Operation::Sync, Folder}, Write(File, "x")},
     {"-", "", "x"}},
    // A rename lasts only once its folder is flushed, and keeps its order:
    // the old name never comes back once the new one is there.
    {"AnUnflushedRenameMayBeLost",
     "old",
     {Operation{Operation::Create, Temp}, Write(Temp, "new"), Operation{Operation::Sync, Temp},
      Operation{Operation::Rename, Temp, File}},
     {"old", "new"}},
    {"ARenamedUnflushedFileMayBeEmpty",
     "old",
     {Operation{Operation::Create, Temp}, Write(Temp, "new"),
      Operation{Operation::Rename, Temp, File}},
     {"old", "", "new"}},
    {"TheProtocolLeavesOldOrNew",
     "old",
     {Operation{Operation::Create, Temp}, Write(Temp, "new"), Operation{Operation::Sync, Temp},
      Operation{Operation::Rename, Temp, File}, Operation{Operation::Sync, Folder}},
     {"old", "new"}},
    {"AnOverwriteInPlaceMayTear",
     std::string(8192, 'o'),
     {Write(File, std::string(8192, 'n'))},
     {std::string(8192, 'o'), std::string(4096, 'n') + std::string(4096, 'o'),
      std::string(8192, 'n')}},
    {"ATruncationMayBeLost", "old", {Operation{Operation::Truncate, File}}, {"old", ""}},
    {"AnUnlinkMayBeLost", "old", {Operation{Operation::Unlink, File}}, {"old", "-"}},
};

class CrashStatesTest : public ::testing::TestWithParam<Case> {};

TEST_P(CrashStatesTest, LeaveEveryContentTheModelAllows) {
    power_loss::Tree before;
    before.folders = {Folder};
    if (GetParam().before != "-") before.files[File] = GetParam().before;
    std::set<std::string> left;
    for (const auto& state : power_loss::CrashStates(before, GetParam().operations)) {
        const auto found = state.tree.files.find(File);
        left.insert(found == state.tree.files.end() ? "-" : found->second);
    }
    EXPECT_EQ(left, GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Model, CrashStatesTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The versions a program made lasting are those its folder flushes sealed.
TEST(CommittedTest, AreTheOldFileAndWhatEachFolderFlushSealed) {
    power_loss::Tree before;
    before.folders = {Folder};
    std::vector<Operation> operations;
    for (const char* text : {"one", "two"}) {
        operations.insert(operations.end(), {Operation{Operation::Create, Temp}, Write(Temp, text),
                                             Operation{Operation::Sync, Temp},
                                             Operation{Operation::Rename, Temp, File},
                                             Operation{Operation::Sync, Folder}});
    }
    const std::vector<std::optional<std::string>> expected{std::nullopt, "one", "two"};
    EXPECT_EQ(power_loss::Committed(before, operations, File), expected);
}

}  // namespace
