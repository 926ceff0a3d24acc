// Power loss during a launch: every crash state the persistence model allows
// (docs/power-loss.md), built from the system calls a launch made, holds the
// old hive or the new one, and the next launch goes on from it. The checker
// is shown to fail on traces with a flush taken out or a rename moved early.
#include "power_loss.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "hive_text.h"
#include "seed_hive.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using power_loss::Operation;
using testing_support::TempDir;

// `prepare` gets the full registry path, root included, and sets up what the launch finds there.
struct Case {
    const char* name;
    std::string registry;  // below the root
    std::function<void(const std::string& registry)> prepare;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

void WriteHive(const std::string& registry, const testing_support::Hive& hive) {
    fs::create_directories(registry);
    testing_support::WriteFile(registry + "/HKEY_CURRENT_USER.reg",
                               testing_support::WriteHive(hive));
}

const Case Cases[] = {
    {"FirstLaunchWithNoRegistryFolder", "/state/lumivarden/registry", [](const std::string&) {}},
    {"SmallHive", "/registry",
     [](const std::string& registry) { WriteHive(registry, testing_support::SeedHive(3, 3, 7)); }},
    {"LargeHive", "/registry",
     [](const std::string& registry) {
         WriteHive(registry, testing_support::SeedHive(680, 8, 9));
     }},
    {"StaleTemporaryFile", "/registry",
     [](const std::string& registry) {
         // The temporary file is there before the launch, so ReadTrace reports an open with
         // O_CREAT and O_TRUNC as a truncation, not a creation, and the old content may outlast a
         // crash.
         WriteHive(registry, testing_support::SeedHive(3, 3, 11));
         testing_support::WriteFile(registry + "/HKEY_CURRENT_USER.reg.tmp", "left by a crash");
     }},
};

// Each test records a launch of its own, then checks that recording as it is or with its
// operations altered.
class PowerLossTest : public ::testing::TestWithParam<Case> {
  protected:
    // A failed ASSERT here keeps googletest from running the test body, so the tests can rely on a
    // recording with at least one operation.
    void SetUp() override {
        ASSERT_TRUE(testing_support::FileExists("/usr/bin/strace"))
            << "records launches with strace: apt-get install strace";
        // The root must exist before Record reads it, and the first case's `prepare` makes
        // nothing.
        fs::create_directories(root);
        GetParam().prepare(registry);
        std::string error;
        auto recorded = power_loss::Record(LUMIVARDEN_PROGRAM, root, registry, &error);
        ASSERT_TRUE(recorded.has_value()) << error;
        recording = std::move(*recorded);
        ASSERT_FALSE(recording.operations.empty());
    }

    // Only the operations change: the trees before and after stay those of the real launch, so an
    // altered trace is still held to the hive that launch left.
    power_loss::Verdict CheckWith(const std::vector<Operation>& operations) {
        power_loss::Recording changed = recording;
        changed.operations = operations;
        fs::create_directories(temp / "work");
        return power_loss::Check(changed, LUMIVARDEN_PROGRAM, root, registry, temp / "work");
    }

    // Members are initialized in the order declared and each path is built from the one above, so
    // `temp`, `root` and `registry` must stay in this order.
    TempDir temp;
    std::string root = temp / "root";
    std::string registry = root + GetParam().registry;
    power_loss::Recording recording;
};

// Stops after ten lines, since a broken trace can have very many bad states.
std::string Listed(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t each = 0; each < lines.size() && each < 10; ++each) text += lines[each] + "\n";
    return text;
}

TEST_P(PowerLossTest, EveryCrashStateIsTheOldHiveOrTheNew) {
    const power_loss::Verdict verdict = CheckWith(recording.operations);
    std::string operations;
    for (const Operation& each : recording.operations) operations += Describe(each) + "\n";
    const auto hive = recording.before.files.find(registry + "/HKEY_CURRENT_USER.reg");
    std::cout << GetParam().name << ": "
              << (hive == recording.before.files.end()
                      ? std::string("no hive")
                      : std::to_string(hive->second.size()) + "-byte hive")
              << ", " << recording.operations.size() << " operations, " << verdict.states
              << " crash states (" << verdict.withOld << " with the old hive, " << verdict.withNew
              << " with the new), " << verdict.bad.size() << " bad\n";
    // Power lost early keeps the old hive, late the new: both are among the states.
    EXPECT_GT(verdict.withOld, 0U);
    EXPECT_GT(verdict.withNew, 0U);
    EXPECT_TRUE(verdict.bad.empty()) << Listed(verdict.bad) << "operations:\n" << operations;
}

// The checker fails where the protocol is broken: the temporary file renamed
// over the hive unflushed, or renamed before its data is written.
TEST_P(PowerLossTest, ABrokenProtocolIsCaught) {
    // Looks at `path`, which for a rename is the old name, so the rename away from the temporary
    // file counts too. The length test comes first because size() - 4 would wrap around on a
    // shorter path.
    const auto temp = [](const Operation& each) {
        return each.path.size() > 4 && each.path.compare(each.path.size() - 4, 4, ".tmp") == 0;
    };
    std::vector<Operation> unflushed;
    for (const Operation& each : recording.operations) {
        // Flushes of the folder stay in, so the rename can last while the data it names does not.
        if (!(each.kind == Operation::Sync && temp(each))) unflushed.push_back(each);
    }
    // With no flush removed, the check below would run on the intact trace and prove nothing.
    ASSERT_LT(unflushed.size(), recording.operations.size()) << "no flush of the temporary file";
    const power_loss::Verdict withoutFlush = CheckWith(unflushed);
    std::cout << "without the flush: " << withoutFlush.bad.size() << " of " << withoutFlush.states
              << " crash states bad\n";
    EXPECT_FALSE(withoutFlush.bad.empty());

    std::vector<Operation> early = recording.operations;
    const auto rename = std::find_if(early.begin(), early.end(), [&](const Operation& each) {
        return each.kind == Operation::Rename && temp(each);
    });
    const auto write = std::find_if(early.begin(), early.end(), [&](const Operation& each) {
        return each.kind == Operation::Write && temp(each);
    });
    ASSERT_TRUE(rename != early.end() && write != early.end());
    // Copied before the erase destroys it. Erasing leaves iterators ahead of that place valid, so
    // `write` can still be used as long as the write comes before the rename. Create, write,
    // fsync, rename becomes create, rename, write, fsync.
    Operation moved = *rename;
    early.erase(rename);
    early.insert(write, moved);
    // Written through its descriptor, the data now goes to the file's new name.
    for (auto each =
             std::find_if(early.begin(), early.end(),
                          [&](const Operation& op) { return op.kind == Operation::Rename; });
         each != early.end(); ++each) {
        // The rename keeps its old path, since that is the file it moves. Operations ahead of it
        // are not visited and still name the temporary file.
        if (each->kind != Operation::Rename && temp(*each)) each->path = moved.target;
    }
    const power_loss::Verdict renamedEarly = CheckWith(early);
    std::cout << "renamed before written: " << renamedEarly.bad.size() << " of "
              << renamedEarly.states << " crash states bad\n";
    EXPECT_FALSE(renamedEarly.bad.empty());
}

INSTANTIATE_TEST_SUITE_P(Launches, PowerLossTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
