// The rules by which the import's reading refuses a file: on the whole file,
// before it is read, and on the file-format table's files that it refuses,
// each for the reason the table gives, by its enum. The files it reads are
// hive_grammar_test.cpp's.
#include "hive_import.h"

#include <gtest/gtest.h>

#include <optional>

#include "file_format_cases.h"

namespace {

using lumivarden::host::MaxHiveBytes;
using lumivarden::host::RefusalReason;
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

// What the size, and the first unit where it was read, decide before a
// file is read whole; nothing where the file is to be read.
TEST(MayReadHiveFileTest, RefusesOnSizeAndFirstUnitAlone) {
    constexpr char16_t Mark = 0xFEFF;
    constexpr char16_t Letter = u'W';
    const struct {
        const char* name;
        std::uint64_t bytes;
        const char16_t* first;
        std::optional<RefusalReason> refused;
    } cases[] = {
        {"a hive's start", 40, &Mark, std::nullopt},
        {"the size alone, first unit not read yet", 40, nullptr, std::nullopt},
        {"the largest size taken", MaxHiveBytes, &Mark, std::nullopt},
        {"past the largest", MaxHiveBytes + 2, &Mark, RefusalReason::TooLarge},
        {"past the largest by a byte", MaxHiveBytes + 1, &Mark, RefusalReason::TooLarge},
        {"odd", 41, &Mark, RefusalReason::OddSize},
        {"one byte", 1, nullptr, RefusalReason::OddSize},
        {"empty", 0, nullptr, RefusalReason::Empty},
        {"8-bit text", 40, &Letter, RefusalReason::NoByteOrderMark},
        {"the mark in the other order", 40, u"\xFFFE", RefusalReason::NoByteOrderMark},
    };
    for (const auto& c : cases) {
        lumivarden::host::Refusal refusal;
        const bool may = lumivarden::host::MayReadHiveFile(c.bytes, c.first, &refusal);
        EXPECT_EQ(may, !c.refused.has_value()) << c.name;
        if (!may && c.refused) {
            EXPECT_EQ(refusal.reason, *c.refused) << c.name << ": " << RefusalText(refusal.reason);
            EXPECT_EQ(refusal.at, 0U) << c.name;
        }
    }
}

}  // namespace
