// The hive's grammar as the reader follows it, on the file-format table's
// files in the forms found in the wild that it reads: what it reads from
// each. The table's refused files are hive_import_test.cpp's; the same table
// runs through the platform's import in
// tests/windows/file_format_conformance_test.cpp.
#include <gtest/gtest.h>

#include "file_format_cases.h"
#include "hive_file.h"
#include "hive_import.h"
#include "hive_text.h"

namespace {

using testing_support::FileFormatCase;
using testing_support::Hive;

class HiveGrammarTest : public ::testing::TestWithParam<FileFormatCase> {};

TEST_P(HiveGrammarTest, ReadsAsTheTableSays) {
    const FileFormatCase& c = GetParam();
    const std::string path = testing_support::CasePath(c);
    const std::string bytes = testing_support::FileFormatBytes(c, path);
    const auto refusal = testing_support::RefusalOf(bytes);
    EXPECT_FALSE(refusal.has_value()) << lumivarden::host::RefusalText(*refusal);
    const std::optional<Hive> read = testing_support::ParseHiveBytes(bytes);
    ASSERT_TRUE(read.has_value());
    const std::optional<Hive> expected =
        testing_support::ParseHiveBytes(testing_support::ExportBytes(*c.reads, path));
    ASSERT_TRUE(expected.has_value()) << "the expected export does not parse";
    EXPECT_EQ(testing_support::Branch(*read, path), testing_support::Branch(*expected, path));
}

std::vector<FileFormatCase> ReadCases() {
    std::vector<FileFormatCase> cases;
    for (const FileFormatCase& c : testing_support::FileFormatCases()) {
        if (c.reads) cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HiveGrammarTest, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
