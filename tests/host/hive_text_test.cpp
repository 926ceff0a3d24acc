// The tests' own whole-file model of the hive (support/hive_text.h), which the
// other tests compare the registry's files with: what it reads from a file,
// what it writes, and the files it refuses.
#include "hive_text.h"

#include <gtest/gtest.h>

#include "file_format_cases.h"
#include "hive_file.h"
#include "hive_import.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using namespace std::literals;
using testing_support::Bytes;
using testing_support::Hive;
using testing_support::HiveFileBytes;
using testing_support::HiveFileText;
using testing_support::ParseHive;
using testing_support::WriteHive;

// The size goes along because the bytes are UTF-16 and full of zeros, so no terminator could mark
// their end.
std::optional<Hive> Parse(const std::string& bytes) {
    return ParseHive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// Takes a view so that a literal with `sv` keeps a terminator written as \0 inside it; a plain
// pointer would stop there and lose it.
Bytes Utf16(std::u16string_view text) {
    return testing_support::Utf16Bytes(text, false);
}

// Hive{} already holds the root key, so a file with no section at all reads back equal to it.
TEST(HiveText, EmptyHiveIsJustTheHeader) {
    EXPECT_EQ(HiveFileText(WriteHive(Hive{})), "Windows Registry Editor Version 5.00\n\n");
    EXPECT_EQ(Parse(WriteHive(Hive{})), Hive{});
}

TEST(HiveText, ReadsWhatOtherToolsWrite) {
    const std::optional<Hive> hive =
        Parse(HiveFileBytes("Windows Registry Editor Version 5.00\n"
                            "\n"
                            "; exported by hand\n"
                            "[hkey_current_user\\Deep\\Path\\Key]\n"
                            "\"Bin\" = hex:0A,0b,\\\n"
                            "    0C\n"
                            "\"Twice\"=\"first\"\n"
                            "\"twice\"=dword:1\n"
                            "\"Lines\"=\"a\\r\\nb\"\n"
                            "\n"
                            "[HKEY_CURRENT_USER]\n"
                            "@=\"root default\"\n"));
    ASSERT_TRUE(hive.has_value());
    Hive expected;
    // The root is keys[0] although its section comes last in the file, and `@` is the value with
    // the empty name.
    expected.keys[0].values.push_back({u"", REG_SZ, Utf16(u"root default\0"sv)});
    // Parents that have no section of their own are added before the child, without values.
    expected.keys.push_back({u"Deep", {}});
    expected.keys.push_back({u"Deep\\Path", {}});
    // "Twice" and "twice" are one value: it keeps the first line's spelling and place and takes
    // the last line's type and data, dword:1 as 01 00 00 00.
    expected.keys.push_back({u"Deep\\Path\\Key",
                             {{u"Bin", REG_BINARY, {0x0a, 0x0b, 0x0c}},
                              {u"Twice", REG_DWORD, {1, 0, 0, 0}},
                              {u"Lines", REG_SZ, Utf16(u"a\r\nb\0"sv)}}});
    EXPECT_EQ(*hive, expected);
}

TEST(HiveText, AcceptsLineFeedsWithoutCarriageReturns) {
    std::string bytes =
        HiveFileBytes("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n");
    std::string lfOnly;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        // Steps by whole units and looks at both bytes, so only U+000D is dropped and not another
        // unit with 0D as its low byte.
        if (bytes[i] != '\r' || bytes[i + 1] != 0) lfOnly.append(bytes, i, 2);
    }
    const auto hive = Parse(lfOnly);
    ASSERT_TRUE(hive.has_value());
    Hive expected;
    expected.keys.push_back({u"A", {}});
    EXPECT_EQ(*hive, expected);
}

// A file that both the tests' model and the registry's reader must refuse.
struct MalformedCase {
    const char* name;
    std::string bytes;
    lumivarden::host::RefusalReason reason;  // why the registry's reader refuses it too
};

void PrintTo(const MalformedCase& c, std::ostream* out) {
    *out << c.name;
}

class MalformedHiveTest : public ::testing::TestWithParam<MalformedCase> {};

// The model says only that it refuses; the reason comes from the registry's reader. Checking both
// keeps the model from accepting a file here that the registry does not.
TEST_P(MalformedHiveTest, IsRefusedAsTheRegistryRefusesIt) {
    EXPECT_FALSE(Parse(GetParam().bytes).has_value());
    const auto refusal = testing_support::RefusalOf(GetParam().bytes);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, GetParam().reason) << lumivarden::host::RefusalText(*refusal);
}

// Gives a well-formed file, byte-order mark included, for a case to spoil.
std::string WithHeader(const std::string& body) {
    return HiveFileBytes("Windows Registry Editor Version 5.00\n\n" + body);
}

using Reason = lumivarden::host::RefusalReason;

// Each file but the empty one has a single flaw, so just one reason fits. substr(2) cuts off the
// two bytes of the mark and leaves the size even, while the added "\n" is one byte, not a unit,
// and makes the size odd.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedHiveTest,
    ::testing::Values(
        MalformedCase{"Empty", "", Reason::Empty},
        MalformedCase{"NoByteOrderMark", WithHeader("").substr(2), Reason::NoByteOrderMark},
        MalformedCase{"OddLength", WithHeader("") + "\n", Reason::OddSize},
        MalformedCase{"TextAfterHeader", HiveFileBytes("Windows Registry Editor Version 5.00x\n"),
                      Reason::NoHeader}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
