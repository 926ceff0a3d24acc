/*
 * Builds tables of registry file texts, each with what the host layer should read from it or its
 * reason to refuse it, and with what the platform's import leaves where that differs. The texts
 * hold $P for the key's path and a plain line feed for each line end. FileFormatBytes fills both
 * in to make the file under test, and ExportBytes makes the expected export, so one case needs the
 * same path in both calls. For checking results, Branch cuts the keys at and below one path out of
 * a hive, and RefusalOf tells whether and why IndexHiveFile turns a file down.
 */
#include "file_format_cases.h"

#include <algorithm>

#include "hive_text.h"
#include "names.h"
#include "test_support.h"

namespace testing_support {
namespace {

using lumivarden::host::FoldCase;

// The section that opens most bodies and expected texts. $P stays in it until FileFormatBytes or
// ExportBytes puts the path in. It is built at start-up, so MakeCases must not run before the
// variables of this file are initialised.
const std::string Key = "[HKEY_CURRENT_USER\\$P]\n";

// Goes through the text once, from left to right, and searches on behind what it put in. That lets
// `to` contain `from`: turning "\n" into "\r\n" would otherwise find the same line feed again and
// never end. `from` must not be empty, since an empty text matches at every place.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A line the import skips, going on with the next: so does the host layer.
FileFormatCase Skipped(const char* name, const std::string& line) {
    // The value "z" after the line is the proof that reading went on: a reader that gave up at the
    // line would lose it, and one that took the line would show a value too many. `line` comes
    // without its last line end, but may hold others inside, as the continuation cases do.
    return {name, Key + line + "\n\"z\"=\"x\"\n", Key + "\"z\"=\"x\"\n"};
}

using Reason = lumivarden::host::RefusalReason;

// A file the host layer refuses, for that reason; the import leaves that.
FileFormatCase Refused(const char* name, std::string body, std::optional<std::string> importLeaves,
                       lumivarden::host::RefusalReason reason) {
    // The third member, the text the host layer should read, stays empty because a refused file
    // yields none. `importLeaves` may be empty too, which the cases wrapped in NotImported use:
    // for them there is no import result to state.
    FileFormatCase c{name, std::move(body), std::nullopt, std::move(importLeaves)};
    c.refusal = reason;
    return c;
}

// Like NotImported, takes a finished case and hands back a changed one, so the two can be wrapped
// round Refused or a braced case inside the table. With `utf16` false the file is its 8-bit text
// as it stands.
FileFormatCase WithHeader(FileFormatCase c, const char* header, bool utf16) {
    c.header = header;
    c.utf16 = utf16;
    return c;
}

// Only the import is ruled out; what the case expects of the host layer stays as given.
FileFormatCase NotImported(FileFormatCase c) {
    c.importable = false;
    return c;
}

// Makes a key for comparing names without regard to case. Each 16-bit unit becomes two bytes, the
// high one first, so that comparing the strings byte by byte gives the order of the units: 0x0031
// becomes 00 31 and sorts before 0x4E00, which becomes 4E 00. With the low byte first, the two
// would change places.
std::string Folded(const std::u16string& text) {
    std::string folded;
    for (char16_t c : text) {
        const char16_t f = FoldCase(c);
        folded.push_back(static_cast<char>(f >> 8));
        folded.push_back(static_cast<char>(f & 0xFF));
    }
    return folded;
}

// The members of a case go by position: name, body, what the host layer reads, what the import
// leaves if that is something else, line end, header. A case that needs only a later member still
// has to fill those before it, which is why some spell out std::nullopt and "\r\n". Names have to
// differ, because CasePath makes the key from the name and two alike would share one.
std::vector<FileFormatCase> MakeCases() {
    // The two sides of the limit for a key name: with 255 characters LongestKeyName is read, with
    // 256 KeyNameTooLong expects the host layer to read nothing.
    const std::string longName(255, 'k');
    const std::string tooLongName(256, 'k');
    // $P lies three levels below the root: keys "d\d\..." below it that reach
    // a level of the tree, as a section naming the deepest and as an export.
    const auto nested = [](int level, std::string* exported) {
        // Two texts grow side by side. `section` is the one line that names the deepest key, kept
        // without its closing bracket so that another level can be added; `exported` gets a
        // section for every key on the way, because creating a key creates those above it and an
        // export lists them all.
        std::string section = "[HKEY_CURRENT_USER\\$P";
        *exported = Key;
        // Starts at 4 because $P itself is level 3. Level 5 runs twice: the section becomes
        // $P\d\d, and the export lists $P, $P\d and $P\d\d. A level of 3 would run no round and
        // give the plain section of $P in both texts.
        for (int each = 4; each <= level; ++each) {
            section += "\\d";
            *exported += "\n" + section + "]\n";
        }
        return section + "]\n";
    };
    std::string deepest;
    std::string tooDeep;
    // The last depth that is read and the first that is not. Level 512 adds 509 keys below $P, and
    // level 513 adds 510. For the latter the host layer is expected to read nothing, not even the
    // keys above the deepest, while the import leaves the whole chain.
    const std::string deepestKey = nested(512, &deepest);
    const std::string tooDeepKey = nested(513, &tooDeep);
    // The longest value name that is read; ValueNameTooLong adds one more "v" to it and expects
    // the line to be skipped.
    const std::string valueName(16383, 'v');

    // Expected texts are spelled as an export spells them, whatever the body looks like: dword:1
    // comes back as dword:00000001. Two habits of the literals matter. A literal is split after a
    // byte such as \xA0 when a hex digit follows, because the escape would swallow that digit too.
    // A NUL is added as std::string(1, '\0'), because a literal turned into a string ends at its
    // first NUL and the rest of the body would be lost.
    return {
        // Read alike.
        {"RootSection", "[HKEY_CURRENT_USER]\n\n" + Key + "\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n"},
        {"RootSectionWithBackslash", "[HKEY_CURRENT_USER\\]\n\n" + Key + "\"a\"=\"x\"\n",
         Key + "\"a\"=\"x\"\n"},
        {"TrailingBackslash", "[HKEY_CURRENT_USER\\$P\\]\n\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n"},
        {"DoubledBackslash", "[HKEY_CURRENT_USER\\$P\\\\G]\n\"a\"=\"x\"\n",
         Key + "\n[HKEY_CURRENT_USER\\$P\\G]\n\"a\"=\"x\"\n"},
        {"LastLineWithoutLineEnd", Key + "\"a\"=\"x\"", Key + "\"a\"=\"x\"\n"},
        {"LastHexLineWithoutLineEnd", Key + "\"a\"=hex:01,02", Key + "\"a\"=hex:01,02\n"},
        {"LineFeeds", Key + "\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n", std::nullopt, "\n"},
        {"CarriageReturns", Key + "\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n", std::nullopt, "\r"},
        {"Blanks",
         "  [HKEY_CURRENT_USER\\$P]  \n  \"a\" = \"x\"  \n\"b\"\t=\tdword:1\n\"c\"=dword: 2\n",
         Key + "\"a\"=\"x\"\n\"b\"=dword:00000001\n\"c\"=dword:00000002\n"},
        {"TextAfterSectionName", "[HKEY_CURRENT_USER\\$P] x\n\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n"},
        {"BracketInKeyName", "[HKEY_CURRENT_USER\\$P\\a]b]\n\"a\"=\"x\"\n",
         Key + "\n[HKEY_CURRENT_USER\\$P\\a]b]\n\"a\"=\"x\"\n"},
        {"Comments", Key + "; c\n\"a\"=\"x\" ; c\n  ;x\n\"b\"=dword:2 ;c\n\"c\"=hex:01,02;c\n",
         Key + "\"a\"=\"x\"\n\"b\"=dword:00000002\n\"c\"=hex:01,02\n"},
        {"RootNameSpellings", "[hkey_current_user\\$P]\n\"a\"=\"x\"\n[HKCU\\$P]\n\"b\"=\"y\"\n",
         Key + "\"a\"=\"x\"\n\"b\"=\"y\"\n"},
        {"ShortDwordDigits", Key + "\"a\"=dword:1\n\"b\"=dword:fFfFfFfF\n",
         Key + "\"a\"=dword:00000001\n\"b\"=dword:ffffffff\n"},
        {"ContinuationLines",
         Key + "\"a\"=hex:01,\\\n  02\n\"b\"=hex:01,\\\n\n  02\n\"c\"=hex:01,\\\n;x\n  02\n"
               "\"d\"=hex:01, \\\n02\n\"e\"=hex:01,\\  \n  02\n",
         Key + "\"a\"=hex:01,02\n\"b\"=hex:01,02\n\"c\"=hex:01,02\n\"d\"=hex:01,02\n"
               "\"e\"=hex:01,02\n"},
        {"HexListEnds", Key + "\"a\"=hex:01,\n\"b\"=hex:1,2\n\"c\"=hex: 01, 02 \n",
         Key + "\"a\"=hex:01\n\"b\"=hex:01,02\n\"c\"=hex:01,02\n"},
        {"TypeNumbers",
         Key + "\"a\"=hex( 2):41,00,00,00\n\"b\"=hex(100):01\n\"c\"=hex(ffffffff):01\n"
               "\"d\"=hex(0):\n",
         Key + "\"a\"=hex(2):41,00,00,00\n\"b\"=hex(100):01\n\"c\"=hex(ffffffff):01\n"
               "\"d\"=hex(0):\n"},
        {"DefaultValueSpellings", Key + "\"\"=\"x\"\n\"b\"=\"y\"\n@=\"z\"\n",
         Key + "@=\"z\"\n\"b\"=\"y\"\n"},
        {"Escapes", Key + "\"a\\\\b\"=\"c\\\"d\"\n\"e\"=\"f\\ng\"\n",
         Key + "\"a\\\\b\"=\"c\\\"d\"\n\"e\"=\"f\\ng\"\n"},
        // Neighbouring sections that spell the start of their names alike.
        {"NeighbourSections",
         "[HKEY_CURRENT_USER\\$P\\A\\B]\n\"a\"=\"1\"\n[HKEY_CURRENT_USER\\$P\\A\\BC]\n\"b\"=\"2\"\n"
         "[HKEY_CURRENT_USER\\$P\\a\\b]\n\"c\"=\"3\"\n[HKEY_CURRENT_USER\\$P\\A\\\\B\\]\n\"d\"="
         "\"4\"\n" +
             Key + "\"e\"=\"5\"\n",
         Key + "\"e\"=\"5\"\n\n[HKEY_CURRENT_USER\\$P\\A]\n\n[HKEY_CURRENT_USER\\$P\\A\\B]\n"
               "\"a\"=\"1\"\n\"c\"=\"3\"\n\"d\"=\"4\"\n\n[HKEY_CURRENT_USER\\$P\\A\\BC]\n\"b\"="
               "\"2\"\n"},
        {"NameGivenTwice", Key + "\"a\"=\"1\"\n\"A\"=\"2\"\n", Key + "\"a\"=\"2\"\n"},
        {"SectionGivenTwice",
         Key + "\"a\"=\"1\"\n[HKEY_CURRENT_USER\\$P\\G]\n" + Key + "\"b\"=\"2\"\n",
         Key + "\"a\"=\"1\"\n\"b\"=\"2\"\n\n[HKEY_CURRENT_USER\\$P\\G]\n"},
        {"LongestKeyName", "[HKEY_CURRENT_USER\\$P\\" + longName + "]\n",
         Key + "\n[HKEY_CURRENT_USER\\$P\\" + longName + "]\n"},
        {"DeepestKey", deepestKey, deepest},
        {"LongestValueName", Key + "\"" + valueName + "\"=\"x\"\n",
         Key + "\"" + valueName + "\"=\"x\"\n"},
        {"CommentAfterContinuation",
         Key + "\"a\"=hex:01,\\ ; c\n  02\n\"b\"=hex:01,\\;c\n;x\n  02,\\\t;c\n  03\n",
         Key + "\"a\"=hex:01,02\n\"b\"=hex:01,02,03\n"},
        {"BlanksBeforeHeader", Key + "\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n", std::nullopt, "\r\n",
         " \tWindows Registry Editor Version 5.00"},
        {"LeadingZerosInNumbers",
         Key + "\"a\"=hex:001,0ff,00000000000000000001\n\"b\"=hex(000000002):41,00,00,00\n",
         Key + "\"a\"=hex:01,ff,01\n\"b\"=hex(2):41,00,00,00\n"},
        {"UnknownEscape", Key + "\"a\"=\"i\\qj\"\n\"b\\q\"=\"x\"\n",
         Key + "\"a\"=\"iqj\"\n\"bq\"=\"x\"\n"},
        {"LineBreakEscapeInName", Key + "\"a\\nb\"=\"x\"\n", Key + "\"a\\nb\"=\"x\"\n"},
        {"EmptyType", Key + "\"a\"=hex():41\n", Key + "\"a\"=hex(0):41\n"},
        // The import reads a byte or type with the C library's wcstoul.
        {"SignedByte", Key + "\"a\"=hex:+1\n\"b\"=hex:-0\n\"z\"=\"x\"\n",
         Key + "\"a\"=hex:01\n\"b\"=hex:00\n\"z\"=\"x\"\n"},
        {"SignedType", Key + "\"a\"=hex(+2):41,00,00,00\n\"b\"=hex(-1):01\n\"z\"=\"x\"\n",
         Key + "\"a\"=hex(2):41,00,00,00\n\"b\"=hex(ffffffff):01\n\"z\"=\"x\"\n"},
        {"PrefixedByte", Key + "\"a\"=hex:0x1\n\"z\"=\"x\"\n", Key + "\"a\"=hex:01\n\"z\"=\"x\"\n"},
        {"SpacesBeforeNumbers",
         Key + "\"a\"=hex:\xC2\xA0"
               "1\n\"b\"=hex(\xE3\x80\x80"
               "2):41,00,00,00\n\"c\"=hex:\f1\n"
               "\"d\"=dword:;c\n\"e\"=dword: ;c\n",
         Key + "\"a\"=hex:01\n\"b\"=hex(2):41,00,00,00\n\"c\"=hex:01\n\"d\"=dword:00000000\n"
               "\"e\"=dword:00000000\n"},
        // Its wcstoul takes the decimal digits of other scripts too (Arabic-Indic
        // \u0660, extended \u06F0, Devanagari \u0966, Thai \u0E50, Mongolian
        // \u1810, fullwidth \uFF10 and ten others), mixed as they come, with
        // any zero before an "x"; its iswxdigit, which counts a dword's digits,
        // takes fullwidth digits and letters alone, and wcstoul stops at a letter.
        {"OtherScriptsDigitsInBytes",
         Key + "\"a\"=hex:\xD9\xA1,\xD9\xA2\xD9\xA3,\xEF\xBC\x91\xE0\xA5\xA9,1\xE0\xB9\x92\n"
               "\"b\"=hex:\xD9\xA0x1,\xE1\xA0\x92\n\"z\"=\"x\"\n",
         Key + "\"a\"=hex:01,23,13,12\n\"b\"=hex:01,02\n\"z\"=\"x\"\n"},
        {"OtherScriptsDigitsInType",
         Key + "\"a\"=hex(\xD9\xA2):41,00,00,00\n\"b\"=hex(\xEF\xBC\x91\xD9\xA0):01\n",
         Key + "\"a\"=hex(2):41,00,00,00\n\"b\"=hex(10):01\n"},
        {"FullwidthDigitsInDword",
         Key + "\"a\"=dword:\xEF\xBC\x91\xEF\xBC\x92\n\"b\"=dword:1\xEF\xBD\x81\n"
               "\"c\"=dword:\xEF\xBD\x81"
               "1\n\"d\"=dword:1234567\xEF\xBC\x98\n",
         Key + "\"a\"=dword:00000012\n\"b\"=dword:00000001\n\"c\"=dword:00000000\n"
               "\"d\"=dword:12345678\n"},
        {"FullwidthDigitStartsAContinuation",
         Key + "\"a\"=hex:01,\\\n  \xEF\xBC\x91\xD9\xA2,02\n\"z\"=\"x\"\n",
         Key + "\"a\"=hex:01,12,02\n\"z\"=\"x\"\n"},
        {"Regedit4Header", Key + "\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n", std::nullopt, "\r\n",
         "REGEDIT4"},

        // The import skips a line and reads on; so does the host layer, which
        // keeps the line as it is.
        Skipped("UpperCaseDword", "\"a\"=DWORD:1"),
        Skipped("UpperCaseHex", "\"a\"=HEX:01"),
        Skipped("EmptyDword", "\"a\"=dword:"),
        Skipped("NineDigitDword", "\"a\"=dword:123456789"),
        Skipped("BadDwordDigit", "\"a\"=dword:0000000g"),
        Skipped("OtherScriptDigitInDword", "\"a\"=dword:\xD9\xA1"),
        Skipped("NineFullwidthDigitsInDword", "\"a\"=dword:12345678\xEF\xBC\x99"),
        Skipped("FullwidthLetterAsAByte", "\"a\"=hex:\xEF\xBC\xA1"),
        Skipped("OtherScriptDigitCannotStartAContinuation", "\"a\"=hex:01,\\\n  \xD9\xA1,02"),
        Skipped("BlankBeforeDwordColon", "\"a\"=dword :1"),
        Skipped("SpaceBeforeDwordDigit",
                "\"a\"=dword:\xC2\xA0"
                "1"),
        Skipped("BlankBeforeComma", "\"a\"=hex:01 ,02"),
        Skipped("EmptyByte", "\"a\"=hex:01,,02"),
        Skipped("ThreeDigitByte", "\"a\"=hex:123"),
        Skipped("BadHexDigit", "\"a\"=hex:0g"),
        Skipped("NineDigitType", "\"a\"=hex(1ffffffff):01"),
        Skipped("UnclosedType", "\"a\"=hex(2:41,00"),
        Skipped("BlankBeforeTypeColon", "\"a\"=hex(2) :41,00"),
        Skipped("BlankType", "\"a\"=hex( ):41"),
        Skipped("TextAfterString", "\"a\"=\"x\" y"),
        Skipped("UnclosedString", "\"a\"=\"x"),
        Skipped("NulEscapeInName", "\"a\\0b\"=\"x\""),
        Skipped("NulEscapeInData", "\"a\"=\"x\\0y\""),
        Skipped("SignedDword", "\"a\"=dword:+1"),
        Skipped("PrefixedDword", "\"a\"=dword:0x1"),
        Skipped("NegativeByte", "\"a\"=hex:-1"),
        Skipped("BackslashWithoutComma", "\"a\"=hex:01\\\n02"),
        Skipped("SignedContinuation", "\"a\"=hex:01,\\\n+2"),
        Skipped("UnknownLine", "v=1"),
        Skipped("HashComment", "# a comment"),
        Skipped("ByteOrderMarkBeforeValue", "\xEF\xBB\xBF\"a\"=\"x\""),
        Skipped("SpaceBeforeValue", "\xE3\x80\x80\"a\"=\"x\""),
        Skipped("SecondHeader", "Windows Registry Editor Version 5.00"),
        Skipped("DeletionWithTextAfter", "\"a\"=- x"),
        {"ValueNameTooLong", Key + "\"" + valueName + "v\"=\"x\"\n\"b\"=\"y\"\n",
         Key + "\"b\"=\"y\"\n"},
        {"ValueBeforeAnySection", "\"a\"=\"x\"\n" + Key + "\"b\"=\"y\"\n", Key + "\"b\"=\"y\"\n"},
        {"JoinedExports",
         Key + "\"a\"=\"x\"\n\xEF\xBB\xBFWindows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\$P\\B]\n\"b\"=\"y\"\n",
         Key + "\"a\"=\"x\"\n\n[HKEY_CURRENT_USER\\$P\\B]\n\"b\"=\"y\"\n"},
        {"CtrlZAtTheEnd", Key + "\"a\"=\"x\"\n\x1A", Key + "\"a\"=\"x\"\n"},
        {"CtrlZAfterTheLastValue", Key + "\"z\"=\"x\"\n\"a\"=\"x\"\x1A", Key + "\"z\"=\"x\"\n"},
        // A bracket line that is no section to the import: the key before it
        // takes the values after it.
        {"BlankBeforeRootName", Key + "\"a\"=\"x\"\n[ HKEY_CURRENT_USER\\$P\\B]\n\"b\"=\"y\"\n",
         Key + "\"a\"=\"x\"\n\"b\"=\"y\"\n"},
        {"UnclosedSection", Key + "\"a\"=\"x\"\n[HKEY_CURRENT_USER\\$P\\B\n\"b\"=\"y\"\n",
         Key + "\"a\"=\"x\"\n\"b\"=\"y\"\n"},
        // A deletion that names no root deletes nothing, and leaves no key.
        {"BlankAfterDeletionDash",
         "[HKEY_CURRENT_USER\\$P\\X]\n\"x\"=\"1\"\n[- HKEY_CURRENT_USER\\$P\\X]\n\"y\"=\"2\"\n",
         Key + "\n[HKEY_CURRENT_USER\\$P\\X]\n\"x\"=\"1\"\n"},
        // A section that names no key here: the values after it go nowhere.
        {"UnknownRoot", Key + "\"a\"=\"x\"\n[HKEY_NOWHERE\\$P\\B]\n\"b\"=\"y\"\n",
         Key + "\"a\"=\"x\"\n"},
        {"DoubledBackslashAfterRoot",
         Key + "\"a\"=\"x\"\n[HKEY_CURRENT_USER\\\\$P\\B]\n\"b\"=\"y\"\n", Key + "\"a\"=\"x\"\n"},
        {"EmptySection", Key + "\"a\"=\"x\"\n[]\n\"b\"=\"y\"\n", Key + "\"a\"=\"x\"\n"},
        {"DeletionsOfNothing",
         "[HKEY_CURRENT_USER\\$P\\X]\n\"x\"=\"1\"\n[-HKEY_CURRENT_USER\\\\$P\\X]\n"
         "[-HKEY_CURRENT_USER]\n[-HKEY_CURRENT_USER\\]\n",
         Key + "\n[HKEY_CURRENT_USER\\$P\\X]\n\"x\"=\"1\"\n"},
        {"DeletionOfAKeyNotGiven",
         Key + "\"a\"=\"x\"\n[-HKEY_CURRENT_USER\\$P\\Gone]\n\"b\"=\"y\"\n", Key + "\"a\"=\"x\"\n"},
        {"DeletionBeforeTheKey",
         "[-HKEY_CURRENT_USER\\$P\\K]\n[-hkcu\\$P\\K\\] "
         "x\n[HKEY_CURRENT_USER\\$P\\K]\n\"k\"=\"1\"\n",
         Key + "\n[HKEY_CURRENT_USER\\$P\\K]\n\"k\"=\"1\"\n"},
        {"DeletionOfValuesNotGiven",
         Key + "\"a\"=\"x\"\n\"n\"=-\n\"b\"=-;c\n\"z\"= - \n@=-\n\"z\"=\"x\"\n",
         Key + "\"a\"=\"x\"\n\"z\"=\"x\"\n"},
        {"SkippedLineNamingAnotherKeysValue",
         "[HKEY_CURRENT_USER\\$P\\A]\n\"a\"=\"1\"\n[HKEY_CURRENT_USER\\$P\\B]\n\"a\"=DWORD:"
         "2\n\"a\"=-\n",
         Key + "\n[HKEY_CURRENT_USER\\$P\\A]\n\"a\"=\"1\"\n\n[HKEY_CURRENT_USER\\$P\\B]\n"},
        {"LinesBeforeTheValueTheyName", Key + "\"a\"=DWORD:2\n\"a\"=-\n\"a\"=\"1\"\n",
         Key + "\"a\"=\"1\"\n"},
        // After a backslash the import reads the next line as more bytes, and
        // gives the value up, with that line, when it holds none.
        {"ContinuationFromTheStart", Key + "\"a\"=hex:\\\n  01\n\"b\"=hex:01, ;c\n",
         Key + "\"a\"=hex:01\n\"b\"=hex:01\n"},
        {"ContinuationTakesTheNextLine", Key + "\"a\"=hex:01,\\\n\"b\"=\"y\"\n\"c\"=\"z\"\n",
         Key + "\"c\"=\"z\"\n"},
        {"ContinuationTakesASection",
         Key + "\"a\"=hex:01,\\\n[HKEY_CURRENT_USER\\$P\\B]\n\"c\"=\"z\"\n", Key + "\"c\"=\"z\"\n"},
        {"ContinuationAfterAnotherScriptsDigitTakesASection",
         Key + "\"a\"=hex:\xD9\xA1,\\\n[HKEY_CURRENT_USER\\$P\\B]\n\"c\"=\"z\"\n",
         Key + "\"c\"=\"z\"\n"},
        {"HashCommentInContinuation", Key + "\"a\"=hex:01,\\\n# x\n02\n\"c\"=\"z\"\n",
         Key + "\"c\"=\"z\"\n"},
        // Beyond the platform's documented limits: the device's registry
        // creates neither, and the host layer skips the section and its lines.
        {"KeyNameTooLong", "[HKEY_CURRENT_USER\\$P\\" + tooLongName + "]\n\"a\"=\"x\"\n", "",
         Key + "\n[HKEY_CURRENT_USER\\$P\\" + tooLongName + "]\n\"a\"=\"x\"\n"},
        {"KeyTooDeep", tooDeepKey, "", tooDeep},

        // Refused by the host layer, each for its reason.
        Refused("KeyDeletion",
                Key + "\"a\"=\"x\"\n[-HKEY_CURRENT_USER\\$P]\n" + Key + "\"b\"=\"y\"\n",
                Key + "\"b\"=\"y\"\n", Reason::KeyDeletedAfterGiven),
        Refused("ValueDeletion", Key + "\"a\"=\"x\"\n\"b\"=\"y\"\n\"a\"=-\n", Key + "\"b\"=\"y\"\n",
                Reason::ValueDeletedAfterGiven),
        Refused("DeletionInALaterSectionOfTheKey",
                Key + "\"a\"=\"x\"\n[HKEY_CURRENT_USER\\$P\\B]\n" + Key + "\"A\"=-\n",
                Key + "\n[HKEY_CURRENT_USER\\$P\\B]\n", Reason::ValueDeletedAfterGiven),
        Refused("SkippedLineAfterTheValue", Key + "\"a\"=\"1\"\n\"a\"=DWORD:2\n",
                Key + "\"a\"=\"1\"\n", Reason::SkippedAfterGiven),
        Refused("DeletionWithTextAfterTheValue", Key + "\"a\"=\"x\"\n\"a\"=- x\n",
                Key + "\"a\"=\"x\"\n", Reason::SkippedAfterGiven),
        Refused("ContinuationAtTheEnd", Key + "\"z\"=\"x\"\n\"a\"=hex:01,\\\n\n",
                Key + "\"z\"=\"x\"\n\"a\"=hex:01\n", Reason::CutOff),
        // The import stops reading at a NUL: nothing after it exists for the platform.
        Refused("NulInComment", Key + "; a" + std::string(1, '\0') + "b\n\"a\"=\"x\"\n", Key,
                Reason::Nul),
        Refused("NulAfterSectionName",
                "[HKEY_CURRENT_USER\\$P] x" + std::string(1, '\0') + "y\n\"a\"=\"x\"\n", Key,
                Reason::Nul),
        Refused("NulInSkippedLine", Key + "v" + std::string(1, '\0') + "\n\"a\"=\"x\"\n", Key,
                Reason::Nul),
        // 8-bit files, of an odd length as it happens, which the store checks first.
        WithHeader(
            Refused("EightBitFile", Key + "\"a\"=\"x\"\n", Key + "\"a\"=\"x\"\n", Reason::OddSize),
            "Windows Registry Editor Version 5.00", false),
        WithHeader(Refused("HeaderWithTrailingBlank", Key + "\"a\"=\"x\"\n", "", Reason::NoHeader),
                   "Windows Registry Editor Version 5.00 ", true),

        // Not for the import: they would write elsewhere, or are not text at all.
        NotImported({"OtherRoot", "[HKEY_LOCAL_MACHINE\\$P]\n\"a\"=\"x\"\n", ""}),
        NotImported(WithHeader(Refused("OtherHeader", Key, std::nullopt, Reason::OddSize),
                               "REGEDIT4", false)),
        NotImported(Refused("NulInValueName", Key + "\"a" + std::string(1, '\0') + "b\"=\"1\"\n",
                            std::nullopt, Reason::Nul)),
        NotImported(Refused("SkippedLineInOwnKey",
                            "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n\"Enabled\"=DWORD:1\n",
                            std::nullopt, Reason::SkippedInOwnKey)),
        NotImported(Refused("ValueDeletionInOwnKey",
                            "[HKCU\\software\\LUMIVARDEN]\n\"Other\"=-\n\"Enabled\"=\"1\"\n",
                            std::nullopt, Reason::ValueDeletionInOwnKey)),
        NotImported(Refused("OwnKeyDeletion",
                            "[-HKEY_CURRENT_USER\\Software\\Lumivarden]\n" + Key + "\"a\"=\"x\"\n",
                            std::nullopt, Reason::OwnKeyDeleted)),
        NotImported(Refused("DeletionAboveOwnKey", "[-HKCU\\\\Software]\n[-HKCU\\Software\\]\n",
                            std::nullopt, Reason::OwnKeyDeleted)),
    };
}

}  // namespace

// The table is built on the first call, once even if threads race for it, and the reference stays
// good until the program ends.
const std::vector<FileFormatCase>& FileFormatCases() {
    static const std::vector<FileFormatCase> cases = MakeCases();
    return cases;
}

// Gives a path of exactly three levels, which the depth cases count on: with a fourth level here,
// DeepestKey would reach level 513 and no longer be readable.
std::string CasePath(const FileFormatCase& c) {
    return std::string("Software\\LumivardenFormat\\") + c.name;
}

std::string FileFormatBytes(const FileFormatCase& c, const std::string& path) {
    // The path goes into the body first; then all line feeds, those after the header included,
    // become the line end of the case. An escape such as \n inside a value is a backslash and a
    // letter in the file, not a line feed, so it passes through unchanged.
    const std::string text =
        Replace(std::string(c.header) + "\n\n" + Replace(c.body, "$P", path), "\n", c.lineBreak);
    // In an 8-bit file each character of an ASCII path counts one byte. The cases that expect
    // OddSize therefore depend on the length of the path: one character more or less makes their
    // size even, and the reason no longer fits.
    return c.utf16 ? HiveFileBytes(text, false) : text;
}

// Takes the third or fourth text of a case. An empty one, as KeyTooDeep expects of the host layer,
// gives a file of the header and a blank line alone.
std::string ExportBytes(const std::string& text, const std::string& path) {
    return HiveFileBytes("Windows Registry Editor Version 5.00\n\n" + Replace(text, "$P", path));
}

// Files about the program's own key, so their sections spell out the path and hold no $P to fill
// in.
const std::vector<OwnKeyFile>& OwnKeyFiles() {
    const std::string own = "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n";
    // A key to stand above the program's own section: when that section is swallowed, the
    // "Enabled" after it needs another key to land in.
    const std::string other = "[HKEY_CURRENT_USER\\Software\\LumivardenLaunch]\n";
    // The last two members tell what a launch should leave: the text in "Enabled", and whether the
    // launch had to make the key. A stored "1" is toggled to "2"; where the key is not there, the
    // launch starts with "1".
    static const std::vector<OwnKeyFile> files = {
        {"EnabledOne", own + "\"Enabled\"=\"1\"\n", u"2", false},
        // A text, "31,00,00,00" in Arabic-Indic digits: "1" whatever the host's
        // byte order (binary data would read as U+3100 on a big-endian host).
        {"EnabledInAnotherScriptsDigits",
         own + "\"Enabled\"=hex(1):\xD9\xA3\xD9\xA1,\xD9\xA0\xD9\xA0,\xD9\xA0\xD9\xA0,"
               "\xD9\xA0\xD9\xA0\n",
         u"2", false},
        // The byte U+0661 spells carries the list into the next line, which the
        // import swallows: the program's own section, whose "Enabled" goes to
        // the key above. The program's key is not there, so the launch makes it.
        {"OwnSectionSwallowedByAContinuation",
         other + "\"t\"=hex:\xD9\xA1,\\\n" + own + "\"Enabled\"=\"1\"\n", u"1", true},
    };
    return files;
}

Hive Branch(const Hive& hive, const std::string& path) {
    // Widening char by char is right for ASCII alone, so `path` must not hold UTF-8 beyond that;
    // the paths of CasePath keep to it.
    const std::u16string wide(path.begin(), path.end());
    const std::string folded = Folded(wide);
    Hive branch;
    for (const HiveKey& key : hive.keys) {
        const std::string keyPath = Folded(key.path);
        // Keeps the key itself and those whose path goes on with a backslash. Without the
        // backslash in the comparison, a branch at P\A would take in P\AB as well. Both sides are
        // folded, so the spelling of the path in either place does not matter.
        if (keyPath != folded && keyPath.rfind(folded + Folded(u"\\"), 0) != 0) continue;
        HiveKey copy = key;
        // Sorted by folded name, since files that hold the same values may list them in another
        // order. The copy made above leaves the hive of the caller as it was.
        std::sort(copy.values.begin(), copy.values.end(),
                  [](const auto& a, const auto& b) { return Folded(a.name) < Folded(b.name); });
        branch.keys.push_back(std::move(copy));
    }
    std::sort(branch.keys.begin() + 1, branch.keys.end(),
              [](const auto& a, const auto& b) { return Folded(a.path) < Folded(b.path); });
    return branch;
}

// An empty result means that the file was accepted. The text is decoded without a last odd byte:
// of 7 bytes, 6 become three units.
std::optional<lumivarden::host::RefusalReason> RefusalOf(const std::string& bytes) {
    // The whole units; the store's reading pass judges the byte left over.
    const auto units = FileText(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                bytes.size() - bytes.size() % 2);
    lumivarden::host::HiveDocument document;
    document.text = *units;
    lumivarden::host::Refusal refusal;
    // Gets the full size, not that of the decoded text, because the units alone no longer show
    // that a byte was left over. `refusal` is read only after a false result.
    if (lumivarden::host::IndexHiveFile(document, bytes.size(), &refusal)) return std::nullopt;
    return refusal.reason;
}

}  // namespace testing_support
