// The hive's grammar as the reader follows it, on the file-format table's
// files in the forms found in the wild that it reads: what it reads from
// each; and that a reader ending inside a text reads nothing past its end.
// The table's refused files are hive_import_test.cpp's; the same table runs
// through the platform's import in
// tests/windows/file_format_conformance_test.cpp.
#include "hive_grammar.h"

#include <gtest/gtest.h>

#include <tuple>

#include "file_format_cases.h"
#include "hive_file.h"
#include "hive_import.h"
#include "hive_text.h"

namespace {

using lumivarden::host::Line;
using lumivarden::host::LineReader;
using lumivarden::host::Text;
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

// Each line a reader from after the byte-order mark to `end` gives, as the
// fields that say what it is.
using LineFields =
    std::tuple<int, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t, std::uint32_t, std::uint32_t, bool, std::uint32_t>;

std::vector<LineFields> LinesOf(const Text& text, std::uint32_t end) {
    std::vector<LineFields> lines;
    LineReader reader(text, 1, end);
    Line line;
    while (reader.Next(&line)) {
        lines.emplace_back(static_cast<int>(line.kind), line.text.begin, line.text.end,
                           line.name.begin, line.name.end, line.sameAsLastSection, line.data.begin,
                           line.data.end, line.type, line.named, line.nul);
    }
    return lines;
}

// Its loops may look past a reader's end for a unit that stops them; what they
// find there must never change a line: every table file, cut at every unit
// (every 61st of the two with names of 16,383 units, which would take
// minutes under emulation), reads as a text that ends there, a line cut in
// its name, its data or its line break included.
TEST(LineReaderTest, ReadsNothingPastItsEnd) {
    for (const FileFormatCase& c : testing_support::FileFormatCases()) {
        const std::string bytes = testing_support::FileFormatBytes(c, testing_support::CasePath(c));
        const std::optional<Text> text = testing_support::FileText(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        if (!text || text->empty()) continue;  // not UTF-16: no lines
        const std::uint32_t step = text->size() > 4096 ? 61 : 1;
        for (std::uint32_t end = 1; end <= text->size(); end += step) {
            EXPECT_EQ(LinesOf(*text, end), LinesOf(text->substr(0, end), end))
                << c.name << ", cut after unit " << end;
        }
    }
}

}  // namespace
