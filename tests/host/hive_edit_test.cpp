// Changes through the registry functions touch only their own lines: every
// other byte of the file (other programs' spelling, wrapping, comments, blank
// lines, line ends) stays, and what is written is what the platform's editor
// would write.
#include <gtest/gtest.h>

#include <functional>

#include "hive_file.h"
#include "hive_model.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using testing_support::Bytes;
using testing_support::HiveFileBytes;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

// One change: set (name and data given), delete (name only) or create a key.
struct Edit {
    const char16_t* key;
    // Null means no value is touched, so the edit only opens or creates the key. An empty name is
    // not null and would go to the value calls as the key's default value.
    const char16_t* name = nullptr;
    // Little-endian bytes as the file holds them; the test passes them through TurnedForHost with
    // the type before setting them.
    Bytes data = {};
    DWORD type = REG_SZ;
    // Looked at before the name, because a delete carries a name too and would otherwise set the
    // value to empty data.
    bool remove = false;
};

// Builds a REG_SZ edit, with type and remove left at their defaults. Each unit becomes its low
// byte and a zero, so the text must stay below U+0100. u"2" gives 32 00 and then the terminator 00
// 00, four bytes in all.
Edit Text(const char16_t* key, const char16_t* name, const std::u16string& text) {
    Bytes data;
    for (char16_t c : text) data.insert(data.end(), {static_cast<std::uint8_t>(c), 0});
    data.insert(data.end(), {0, 0});
    return Edit{key, name, data};
}

// One file before and after a list of edits. Both bodies are written without the header, which
// File puts in front of each.
struct EditCase {
    const char* name;
    std::string before;  // after the header; "\n" is CRLF unless `crlf` is false
    // Applied in order to the same file; `after` is compared once, when the last is done.
    std::vector<Edit> edits;
    std::string after;
    // Holds for both files, so a case with line feeds also checks that the edit brings in no
    // carriage return.
    bool crlf = true;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// EditCase. Without it a failing case would be printed as a dump of the struct's bytes.
void PrintTo(const EditCase& c, std::ostream* out) {
    *out << c.name;
}

// Gives each case a registry folder of its own, so no case sees the keys another wrote.
class HiveEditTest : public ::testing::TestWithParam<EditCase> {
  protected:
    // Declared before `registry`, whose initializer reads its path; destruction runs the other
    // way, so the variable goes before the folder does.
    TempDir temp;
    ScopedEnv registry{"LUMIVARDEN_REGISTRY_DIR", temp.path()};
};

// Puts the header and its blank line before a body. The file a case starts from and the one it
// expects both come from here, so they can differ only in the body.
std::string File(const std::string& body, bool crlf) {
    return HiveFileBytes("Windows Registry Editor Version 5.00\n\n" + body, crlf);
}

// Writes the hive straight to disk, runs the edits through the registry functions and compares the
// file left behind. Nothing is read back through the registry, so a change that gives the right
// value but disturbs a neighbouring line still fails.
TEST_P(HiveEditTest, ChangesOnlyItsOwnLines) {
    const EditCase& c = GetParam();
    const std::string hive = temp.path() + "/HKEY_CURRENT_USER.reg";
    WriteFile(hive, File(c.before, c.crlf));
    for (const Edit& edit : c.edits) {
        HKEY key = nullptr;
        // Opens the key if it is there and creates it if not, so one call serves every kind of
        // edit. A failure ends the case, since the calls below need the handle.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, edit.key, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        if (edit.remove) {
            EXPECT_EQ(RegDeleteValueW(key, edit.name), ERROR_SUCCESS);
        } else if (edit.name != nullptr) {
            // The size passed below counts bytes, a string's terminator included: 4 for the text
            // "2".
            const Bytes data = testing_support::TurnedForHost(edit.type, edit.data);
            EXPECT_EQ(RegSetValueExW(key, edit.name, 0, edit.type, data.data(),
                                     static_cast<DWORD>(data.size())),
                      ERROR_SUCCESS);
        }
        // Each edit opens its key anew by path, and no handle is open when the file is read below.
        RegCloseKey(key);
    }
    // Compared as text first, for a difference that can be read.
    EXPECT_EQ(testing_support::HiveFileText(ReadFile(hive)),
              testing_support::HiveFileText(File(c.after, c.crlf)));
    // Then byte for byte, which also holds the byte-order mark and the line ends to what is
    // expected.
    EXPECT_EQ(ReadFile(hive), File(c.after, c.crlf));
}

// Ends with its line end, so a case can add value lines to it directly. The edits name the same
// key as u"A", relative to HKEY_CURRENT_USER.
const std::string A = "[HKEY_CURRENT_USER\\A]\n";

// The wrapped lines can be counted. `"abc"=hex:` takes 10 columns, 23 bytes of three columns take
// 69 and the backslash 1, which makes 80. A continuation line has 2 + 25 * 3 + 1 = 78, as a 26th
// byte would make 81, and the last 12 of the 60 bytes follow. Where a name stands twice in any
// case, the later line counts: a set changes that one alone, a delete takes out both with their
// continuation lines. Comments among continuation lines that go away move below the value as lines
// of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, HiveEditTest,
    ::testing::Values(
        EditCase{"ReplacesOnlyItsOwnLine",
                 "; kept\n[HKEY_CURRENT_USER]\n\n" + A +
                     "\"x\"  =  hex:01,\\\n    02\n\"v\"=\"1\"\n\"y\"=dword:1 ; note\n\n",
                 {Text(u"A", u"v", u"2")},
                 "; kept\n[HKEY_CURRENT_USER]\n\n" + A +
                     "\"x\"  =  hex:01,\\\n    02\n\"v\"=\"2\"\n\"y\"=dword:1 ; note\n\n"},
        EditCase{"NewValueGoesBelowTheKeysLastValue",
                 A + "\"x\"=\"1\"\n; about B\n\n[HKEY_CURRENT_USER\\B]\n",
                 {Text(u"A", u"new", u"n")},
                 A + "\"x\"=\"1\"\n\"new\"=\"n\"\n; about B\n\n[HKEY_CURRENT_USER\\B]\n"},
        EditCase{"NewValueOfAnEmptySectionGoesBelowIt",
                 A + "\n[HKEY_CURRENT_USER\\B]\n",
                 {Text(u"A", u"v", u"1")},
                 A + "\"v\"=\"1\"\n\n[HKEY_CURRENT_USER\\B]\n"},
        EditCase{
            "NewKeyIsAppendedWithItsMissingParents",
            A + "\"x\"=\"1\"\n",
            {Edit{u"A\\B\\C"}},
            A + "\"x\"=\"1\"\n\n[HKEY_CURRENT_USER\\A\\B]\n\n[HKEY_CURRENT_USER\\A\\B\\C]\n\n"},
        EditCase{
            "ParentsThereKeepTheirSpelling",
            "[HKEY_CURRENT_USER\\SOFTWARE\\X]\n\n",
            {Edit{u"software\\Lumivarden"}},
            "[HKEY_CURRENT_USER\\SOFTWARE\\X]\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Lumivarden]\n\n"},
        EditCase{"KeyKnownOnlyAsAParentGetsASection",
                 "[HKEY_CURRENT_USER\\A\\B]\n\n",
                 {Text(u"A", u"v", u"1")},
                 "[HKEY_CURRENT_USER\\A\\B]\n\n" + A + "\"v\"=\"1\"\n\n"},
        EditCase{"ValueAfterALastLineWithoutLineEnd",
                 A + "\"x\"=\"1\"",
                 {Text(u"A", u"v", u"1")},
                 A + "\"x\"=\"1\"\n\"v\"=\"1\"\n"},
        EditCase{"LastLineWithoutLineEndKeepsIt",
                 A + "\"x\"=\"1\"",
                 {Text(u"A", u"x", u"2")},
                 A + "\"x\"=\"2\""},
        EditCase{"LineFeedsStayLineFeeds",
                 A + "\"x\"=\"1\"\n",
                 {Edit{u"A", u"y", Bytes(30, 0xab), REG_BINARY}, Edit{u"B"}},
                 A + "\"x\"=\"1\"\n\"y\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,"
                     "ab,ab,ab,ab,ab,ab,\\\n  ab,ab,ab,ab,ab,ab,ab\n\n[HKEY_CURRENT_USER\\B]\n\n",
                 false},
        // Lines end within 80 columns, as the editor wraps them: here at 80 exactly.
        EditCase{"HexWrapsAsTheEditorWrapsIt",
                 A,
                 {Edit{u"A", u"abc", Bytes(60, 0xab), REG_BINARY}},
                 A + "\"abc\"=hex:ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,"
                     "ab,ab,\\\n  ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,"
                     "ab,ab,ab,ab,\\\n  ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab,ab\n"},
        // An edit changes the value, not what a person wrote around it.
        EditCase{"RewriteKeepsWhatIsWrittenAroundIt",
                 A + "  \"v\" = \"1\"\t ; 1 = on, 2 = off\n\"w\"=\"x\"\n",
                 {Text(u"A", u"v", u"2")},
                 A + "  \"v\" = \"2\"\t ; 1 = on, 2 = off\n\"w\"=\"x\"\n"},
        EditCase{"RewriteKeepsTheCommentsAmongItsContinuationLines",
                 A + "\"x\"=hex:01,\\\n; about 02\n\n  02 ; last\n\"y\"=\"1\"\n",
                 {Edit{u"A", u"x", Bytes{3}, REG_BINARY}},
                 A + "\"x\"=hex:03 ; last\n; about 02\n\n\"y\"=\"1\"\n"},
        EditCase{"RewriteKeepsACommentAfterABackslash",
                 A + "\"x\"=hex:01,\\ ; first\n  02,\\;second\n  03\n",
                 {Text(u"A", u"x", u"2")},
                 A + "\"x\"=\"2\"\n; first\n;second\n"},
        EditCase{"NewLinesTakeTheHeadersLineEnd",
                 A + "\"x\"=\"1\"",
                 {Text(u"A", u"v", u"1"), Edit{u"B"}},
                 A + "\"x\"=\"1\"\n\"v\"=\"1\"\n\n[HKEY_CURRENT_USER\\B]\n\n",
                 false},
        EditCase{"SetRewritesTheLineThatCounts",
                 A + "\"v\"=\"1\"\n\"V\"=\"2\"\n",
                 {Text(u"A", u"v", u"3")},
                 A + "\"v\"=\"1\"\n\"V\"=\"3\"\n"},
        EditCase{"DeleteRemovesEveryLineOfTheName",
                 A + "\"v\"=\"1\"\n\"x\"=\"1\"\n" + A + "\"V\"=hex:01,\\\n  02\n\"y\"=\"1\"\n",
                 {Edit{u"A", u"v", {}, REG_SZ, true}},
                 A + "\"x\"=\"1\"\n" + A + "\"y\"=\"1\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
