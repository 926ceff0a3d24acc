// The hive reader on files in the forms found in the wild: what it reads from
// each, or why it refuses it. The same table runs through the platform's
// import in tests/windows/file_format_conformance_test.cpp.
#include <gtest/gtest.h>

#include "file_format_cases.h"
#include "hive_file.h"
#include "hive_refusal.h"
#include "hive_text.h"

namespace {

using testing_support::FileFormatCase;
using testing_support::Hive;

class FileFormatTest : public ::testing::TestWithParam<FileFormatCase> {};

// The reason the reader gives for refusing the file, or nothing.
std::optional<std::string> RefusalOf(const std::string& bytes) {
    const auto units = testing_support::FileText(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    if (!units) return "an odd number of bytes: not UTF-16";
    lumivarden::host::HiveDocument document;
    document.text = *units;
    lumivarden::host::Refusal refusal;
    if (lumivarden::host::IndexHive(document, &refusal)) return std::nullopt;
    return lumivarden::host::RefusalText(refusal.reason);
}

TEST_P(FileFormatTest, ReadsAsTheTableSays) {
    const FileFormatCase& c = GetParam();
    const std::string path = testing_support::CasePath(c);
    const std::string bytes = testing_support::FileFormatBytes(c, path);
    const std::optional<std::string> refusal = RefusalOf(bytes);
    if (!c.reads) {
        ASSERT_TRUE(refusal.has_value());
        ASSERT_NE(c.refusal, nullptr) << "a refused case states its reason";
        EXPECT_NE(refusal->find(c.refusal), std::string::npos) << *refusal;
        return;
    }
    EXPECT_FALSE(refusal.has_value()) << *refusal;
    const std::optional<Hive> read = testing_support::ParseHiveBytes(bytes);
    ASSERT_TRUE(read.has_value());
    const std::optional<Hive> expected =
        testing_support::ParseHiveBytes(testing_support::ExportBytes(*c.reads, path));
    ASSERT_TRUE(expected.has_value()) << "the expected export does not parse";
    EXPECT_EQ(testing_support::Branch(*read, path), testing_support::Branch(*expected, path));
}

INSTANTIATE_TEST_SUITE_P(Cases, FileFormatTest,
                         ::testing::ValuesIn(testing_support::FileFormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
