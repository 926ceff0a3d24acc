// The rules by which the reader refuses a file, on the file-format table's
// files that it refuses: each for the reason the table gives, by its enum.
// The files it reads are hive_grammar_test.cpp's.
#include "hive_refusal.h"

#include <gtest/gtest.h>

#include "file_format_cases.h"

namespace {

using lumivarden::host::RefusalText;
using testing_support::FileFormatCase;

class HiveRefusalTest : public ::testing::TestWithParam<FileFormatCase> {};

TEST_P(HiveRefusalTest, RefusesForTheReasonTheTableGives) {
    const FileFormatCase& c = GetParam();
    ASSERT_TRUE(c.refusal.has_value()) << "a refused case states its reason";
    const std::string path = testing_support::CasePath(c);
    const auto refusal = testing_support::RefusalOf(testing_support::FileFormatBytes(c, path));
    ASSERT_TRUE(refusal.has_value()) << "read, where " << RefusalText(*c.refusal) << " was due";
    EXPECT_EQ(*refusal, *c.refusal) << RefusalText(*refusal) << ", not " << RefusalText(*c.refusal);
}

std::vector<FileFormatCase> RefusedCases() {
    std::vector<FileFormatCase> cases;
    for (const FileFormatCase& c : testing_support::FileFormatCases()) {
        if (!c.reads) cases.push_back(c);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, HiveRefusalTest, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
