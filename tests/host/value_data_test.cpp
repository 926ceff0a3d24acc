// The forms value data takes in the file (value_data.h): each type and shape
// of data written as the registry editor writes it, and read back to the same
// type and bytes.
#include <gtest/gtest.h>

#include "hive_file.h"
#include "hive_text.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using namespace std::literals;
using testing_support::Bytes;
using testing_support::Hive;
using testing_support::HiveFileText;
using testing_support::HiveKey;
using testing_support::HiveValue;
using testing_support::WriteHive;

// Passes the length along with the pointer, so NUL bytes inside the written file don't end it
// early. An empty result means the bytes could not be read as a hive.
std::optional<Hive> Parse(const std::string& bytes) {
    return testing_support::ParseHive(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size());
}

// Adds no terminator: a case that wants one puts \0 in a literal with the sv suffix, which counts
// it. Low byte first, so u"1" becomes 31,00.
Bytes Utf16(std::u16string_view text) {
    return testing_support::Utf16Bytes(text, false);
}

// The parent key stands before its child and has no values, so the expected text opens with an
// empty [...\Software] section.
Hive OneKey(std::vector<HiveValue> values) {
    Hive hive;
    hive.keys.push_back(HiveKey{u"Software", {}});
    hive.keys.push_back(HiveKey{u"Software\\Test", std::move(values)});
    return hive;
}

struct ShapeCase {
    const char* name;
    HiveValue value;
    std::string line;  // how the value is written
};

// Found by GoogleTest through the argument's namespace; without it a failure would print the
// parameter as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

class ValueShapeTest : public ::testing::TestWithParam<ShapeCase> {};

// Checks both directions apart: the text against a fixed line, then the parsed hive against the
// one written. A writer and reader that shared a mistake would pass the second check but not the
// first.
TEST_P(ValueShapeTest, IsWrittenInTheEditorsFormAndReadBackExactly) {
    const Hive hive = OneKey({GetParam().value});
    const std::string bytes = WriteHive(hive);
    EXPECT_EQ(HiveFileText(bytes),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Test]\n" +
                  GetParam().line + "\n\n");
    const std::optional<Hive> back = Parse(bytes);
    // Stops here on failure, because the next line dereferences the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, hive);
}

// Text is quoted when it ends in its sole NUL and has no line break; otherwise its bytes follow as
// hex(1). In "1\0002\0" the escape takes three octal digits, so the 2 stays a character. Four
// DWORD bytes 0a,00,00,80 read low byte first give dword:8000000a, while three bytes fall back to
// hex(4). The long binary breaks after 23 of its 30 bytes, leaving 7 for the indented line.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ValueShapeTest,
    ::testing::Values(
        ShapeCase{"Text", {u"v", REG_SZ, Utf16(u"1\0"sv)}, R"("v"="1")"},
        ShapeCase{"EmptyText", {u"v", REG_SZ, {0, 0}}, R"("v"="")"},
        ShapeCase{"EscapedText",
                  {u"a\"b\\", REG_SZ, Utf16(u"c:\\x \"q\"\0"sv)},
                  R"("a\"b\\"="c:\\x \"q\"")"},
        ShapeCase{"NonAsciiText",
                  {u"\u00e9", REG_SZ, Utf16(u"\u4e2d\U0001F4A1\0"sv)},
                  "\"\u00e9\"=\"\u4e2d\U0001F4A1\""},
        ShapeCase{"DefaultValue", {u"", REG_SZ, Utf16(u"d\0"sv)}, R"(@="d")"},
        ShapeCase{"TextWithoutNul", {u"v", REG_SZ, Utf16(u"1")}, R"("v"=hex(1):31,00)"},
        ShapeCase{"TextWithDataAfterNul",
                  {u"v", REG_SZ, Utf16(u"1\0002\0"sv)},
                  R"("v"=hex(1):31,00,00,00,32,00,00,00)"},
        ShapeCase{"TextWithLineBreak",
                  {u"v", REG_SZ, Utf16(u"a\nb\0"sv)},
                  R"("v"=hex(1):61,00,0a,00,62,00,00,00)"},
        ShapeCase{"TextOfOddSize", {u"v", REG_SZ, {0x31, 0x00, 0x00}}, R"("v"=hex(1):31,00,00)"},
        ShapeCase{"TextOfZeroBytes", {u"v", REG_SZ, {}}, R"("v"=hex(1):)"},
        ShapeCase{"Dword", {u"v", REG_DWORD, {0x0a, 0, 0, 0x80}}, R"("v"=dword:8000000a)"},
        ShapeCase{"DwordOfThreeBytes", {u"v", REG_DWORD, {1, 2, 3}}, R"("v"=hex(4):01,02,03)"},
        ShapeCase{"Binary", {u"v", REG_BINARY, {0x00, 0xff, 0x10}}, R"("v"=hex:00,ff,10)"},
        ShapeCase{"EmptyBinary", {u"v", REG_BINARY, {}}, R"("v"=hex:)"},
        ShapeCase{"ExpandText",
                  {u"v", REG_EXPAND_SZ, Utf16(u"%a%\0"sv)},
                  R"("v"=hex(2):25,00,61,00,25,00,00,00)"},
        ShapeCase{"Qword",
                  {u"v", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}},
                  R"("v"=hex(b):01,00,00,00,00,00,00,00)"},
        ShapeCase{"NoneType", {u"v", REG_NONE, {7}}, R"("v"=hex(0):07)"},
        ShapeCase{"LargeType", {u"v", 0xfedcba98, {7}}, R"("v"=hex(fedcba98):07)"},
        ShapeCase{"LongBinaryWraps",
                  {u"v", REG_BINARY, Bytes(30, 0xab)},
                  "\"v\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,"
                  "\\\n  ab,ab,ab,ab,ab,ab,ab"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
