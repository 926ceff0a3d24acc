#include "value_data.h"

#include <algorithm>

#include "names.h"
#include "winapi.h"

namespace lumivarden::host {
namespace {

constexpr char16_t DwordPrefix[] = u"dword:";
constexpr char16_t BinaryPrefix[] = u"hex:";
constexpr char16_t TypedPrefix[] = u"hex(";
constexpr char16_t TypedPrefixEnd[] = u"):";

// The value of an ASCII hex digit, or -1.
LUMIVARDEN_STEP int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    c |= 0x20;  // lower case
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

LUMIVARDEN_STEP bool IsHexDigit(char16_t c) {
    return (static_cast<char16_t>(c - u'0') < 10) | (static_cast<char16_t>((c | 0x20) - u'a') < 6);
}

// The byte that two ASCII hex digits spell.
LUMIVARDEN_STEP std::uint32_t ByteOf(const char16_t* digits) {
    return static_cast<std::uint32_t>(HexDigit(digits[0]) * 16 + HexDigit(digits[1]));
}

// The value of a digit as the import's wcstoul reads one in base 16: an
// ASCII hex digit, or a decimal digit of one of the scripts it knows (each
// run's zero below); -1 for any other unit. Wine's reg import takes these
// and no others (fullwidth letters are not among them).
int NumberDigit(char16_t c) {
    const int ascii = HexDigit(c);
    if (ascii >= 0 || c < 0x0660) return ascii;
    static constexpr char16_t Zeros[] = {0x0660, 0x06F0, 0x0966, 0x09E6, 0x0A66, 0x0AE6,
                                         0x0B66, 0x0C66, 0x0CE6, 0x0D66, 0x0E50, 0x0ED0,
                                         0x0F20, 0x1040, 0x17E0, 0x1810, 0xFF10};
    for (const char16_t zero : Zeros) {
        if (static_cast<char16_t>(c - zero) < 10) return c - zero;
    }
    return -1;
}

// Whether the import's iswxdigit takes the unit, as it does where it counts a
// dword's digits and where it looks for a continuation line's first byte:
// ASCII hex digits and their fullwidth forms.
bool IsImportHexDigit(char16_t c) {
    return IsHexDigit(c) || static_cast<char16_t>(c - 0xFF10) < 10 ||
           static_cast<char16_t>(c - 0xFF21) < 6 || static_cast<char16_t>(c - 0xFF41) < 6;
}

// What an escaped unit stands for, in quotes: \n and \r a line break, any
// other unit itself.
char16_t Unescaped(char16_t c) {
    return c == u'n' ? u'\n' : c == u'r' ? u'\r' : c;
}

// The white space that the import's C library skips before a number, line
// breaks aside: they end the line first.
bool IsNumberSpace(char16_t c) {
    constexpr TextView Spaces = u"\t\v\f \x85\xA0\x1680\x2028\x2029\x202F\x205F\x3000";
    return (c >= 0x2000 && c <= 0x200A) || Spaces.find(c) != TextView::npos;
}

// A number as the import reads bytes and types, with the C library's wcstoul
// in base 16: white space, a sign, a "0x" (any zero digit), then digits; a
// value past 32 bits is the largest, a negative one wraps. False, and nothing
// taken, when no digit follows.
bool TakeWideNumber(TextReader& in, std::uint32_t* number, bool* overflow) {
    const std::uint32_t start = in.Pos();
    while (!in.AtEnd() && IsNumberSpace(in.Peek())) in.Advance();
    const bool negative = in.Take(u'-');
    if (!negative) in.Take(u'+');
    const std::uint32_t at = in.Pos();
    if (at + 2 < in.End() && NumberDigit(in.UnitAt(at)) == 0 &&
        (in.UnitAt(at + 1) | 0x20) == u'x' && NumberDigit(in.UnitAt(at + 2)) >= 0) {
        in.Seek(at + 2);
    }
    std::uint64_t value = 0;
    const std::uint32_t digits = in.Pos();
    for (int digit = 0; !in.AtEnd() && (digit = NumberDigit(in.Peek())) >= 0; in.Advance()) {
        if (value <= 0xFFFFFFFF) value = value * 16 + static_cast<unsigned>(digit);
    }
    if (in.Pos() == digits) {
        in.Seek(start);
        return false;
    }
    *overflow = value > 0xFFFFFFFF;
    *number = *overflow ? 0xFFFFFFFF : static_cast<std::uint32_t>(negative ? 0 - value : value);
    return true;
}

// How a hex list's line ends.
enum class HexLineEnd : std::uint8_t { Done, More, Bad };

// One line of a hex list: bytes separated by commas, as the import takes
// them, up to the line's end, a comment, or a continuation backslash after a
// comma. On the value's own line, blanks before the line's end end the list;
// on a continuation line they do so only after a byte, as the import trims
// the first line alone.
HexLineEnd ReadHexLine(TextReader& in, bool firstLine, DataSink* data) {
    while (!in.AtLineEnd()) {                    // at a byte
        const std::uint32_t dataEnd = in.Pos();  // the blanks after the data are the line's
        in.SkipBlanks();
        // Most of a list is "hh," after "hh,".
        const char16_t* const from = in.Data() + in.Pos();
        const char16_t* const end = in.Data() + in.End();
        const char16_t* at = from;
        for (std::size_t triples = static_cast<std::size_t>(end - at) / 3;
             triples != 0 && at[2] == u',' && IsHexDigit(at[0]) && IsHexDigit(at[1]);
             --triples, at += 3) {
            if (data != nullptr) data->Put(static_cast<std::uint8_t>(ByteOf(at)));
        }
        in.Seek(static_cast<std::uint32_t>(at - in.Data()));
        const bool twoDigits = end - at >= 2 && IsHexDigit(at[0]) && IsHexDigit(at[1]);
        if (twoDigits && (end - at == 2 || IsLineBreak(at[2]))) {  // where most lists end
            if (data != nullptr) data->Put(static_cast<std::uint8_t>(ByteOf(at)));
            in.Seek(in.Pos() + 2);
            return HexLineEnd::Done;
        }
        if (in.Take(u'\\')) return HexLineEnd::More;  // where most lines end
        if (at != from) continue;                     // blanks may follow a comma
        std::uint32_t byte = 0;
        if (twoDigits && NumberDigit(at[2]) < 0) {  // as wcstoul reads two digits
            byte = ByteOf(at);
            in.Seek(in.Pos() + 2);
        } else {
            bool overflow = false;
            if (!TakeWideNumber(in, &byte, &overflow)) {
                if (in.AtLineEnd() ? !firstLine : in.Peek() != u';') return HexLineEnd::Bad;
                in.Seek(dataEnd);
                return HexLineEnd::Done;
            }
            if (byte > 0xFF) return HexLineEnd::Bad;
        }
        if (data != nullptr) data->Put(static_cast<std::uint8_t>(byte));
        if (!in.Take(u',')) {
            const std::uint32_t byteEnd = in.Pos();
            in.SkipBlanks();
            if (!in.AtLineEnd() && in.Peek() != u';') return HexLineEnd::Bad;
            in.Seek(byteEnd);
            return HexLineEnd::Done;
        }
    }
    return HexLineEnd::Done;
}

// A hex list, its continuation lines included: after a backslash, blank and
// comment lines are passed, and the next line must start with a hex digit.
DataEnd ReadHexList(TextReader& in, DataSink* data) {
    for (bool firstLine = true;; firstLine = false) {
        switch (ReadHexLine(in, firstLine, data)) {
            case HexLineEnd::Done:
                return DataEnd::Read;
            case HexLineEnd::Bad:
                return DataEnd::Bad;
            case HexLineEnd::More:
                break;
        }
        if (!in.TakeLineTail()) return DataEnd::Bad;
        for (;;) {  // the next line that holds anything but a comment
            in.SkipBlanks();
            if (in.AtEnd()) return DataEnd::CutOff;
            if (!in.AtLineEnd() && in.Peek() != u';') break;
            if (!in.TakeLineTail()) return DataEnd::Bad;
        }
        if (!IsImportHexDigit(in.Peek())) return DataEnd::Bad;
    }
}

// "dword:", blanks, then at most eight digits as the import's iswxdigit
// counts them, read as its wcstoul reads them, up to the first it does not
// take (a fullwidth letter); none when a comment follows.
bool ReadDword(TextReader& in, DataSink* data) {
    in.SkipBlanks();
    std::uint32_t number = 0;
    int digits = 0;
    bool reading = true;
    for (; !in.AtEnd() && IsImportHexDigit(in.Peek()); in.Advance()) {
        if (++digits > 8) return false;
        const int digit = NumberDigit(in.Peek());
        reading = reading && digit >= 0;
        if (reading) number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    if (digits == 0 && (in.AtEnd() || in.Peek() != u';')) return false;
    if (data != nullptr) {
        for (int shift = 0; shift < 32; shift += 8) {
            data->Put(static_cast<std::uint8_t>(number >> shift));
        }
    }
    return true;
}

// "hex(" is followed by a type as wcstoul reads it, but not by a second unit
// 'x', which the import refuses before it reads the number; "hex():" is type 0.
bool ReadType(TextReader& in, std::uint32_t* type) {
    const std::uint32_t at = in.Pos();
    if (in.AtLineEnd()) return false;
    if (at + 1 < in.End() && (in.UnitAt(at + 1) | 0x20) == u'x') return false;
    bool overflow = false;
    *type = 0;
    if (TakeWideNumber(in, type, &overflow) && overflow) return false;
    return in.Take(Word(TypedPrefixEnd));
}

// Where a run of plain characters in quotes ends: at '"', '\\', a line
// break, NUL or the end.
std::uint32_t PlainRunEnd(const TextReader& in) {
    const char16_t* at = in.Data() + in.Pos();
    for (;; ++at) {  // to the NUL after the text at the latest
        const char16_t c = *at;
        // Letters and digits all lie above '"': one test passes them.
        if (c <= u'"' ? c == u'"' || IsLineBreak(c) || c == 0 : c == u'\\') break;
    }
    return std::min(static_cast<std::uint32_t>(at - in.Data()), in.End());
}

// The unit after a backslash in quotes, unescaped (the import warns of those
// it does not know). False for \0, where the import skips the line, and at
// the line's end.
bool TakeEscape(TextReader& in, char16_t* c) {
    if (in.AtLineEnd()) return false;
    *c = Unescaped(in.Peek());
    in.Advance();
    return *c != u'0' && *c != 0;
}

bool ReadQuotedData(TextReader& in, DataSink* data) {
    if (!in.Take(u'"')) return false;
    for (;;) {
        const std::uint32_t from = in.Pos();
        in.Seek(PlainRunEnd(in));
        if (data != nullptr) {  // the run, as UTF-16LE bytes
            for (std::uint32_t each = from; each != in.Pos(); ++each) {
                const char16_t c = in.UnitAt(each);
                data->Put(static_cast<std::uint8_t>(c & 0xFF));
                data->Put(static_cast<std::uint8_t>(c >> 8));
            }
        }
        if (in.AtLineEnd()) return false;
        char16_t c = in.Peek();
        in.Advance();
        if (c == u'"') {
            if (data != nullptr) {
                data->Put(0);
                data->Put(0);
            }
            return true;
        }
        if (c == 0 || !TakeEscape(in, &c)) return false;  // else a backslash
        if (data != nullptr) {
            data->Put(static_cast<std::uint8_t>(c & 0xFF));
            data->Put(static_cast<std::uint8_t>(c >> 8));
        }
    }
}

}  // namespace

DataEnd ReadValueData(TextReader& in, std::uint32_t* type, DataSink* data) {
    const char16_t first = in.AtEnd() ? u'\0' : in.Peek();
    if (first == u'"') {
        *type = REG_SZ;
        return ReadQuotedData(in, data) ? DataEnd::Read : DataEnd::Bad;
    }
    if (first == u'd' && in.Take(Word(DwordPrefix))) {  // the prefixes' first units tell them apart
        *type = REG_DWORD;
        return ReadDword(in, data) ? DataEnd::Read : DataEnd::Bad;
    }
    if (in.Take(Word(BinaryPrefix))) {
        *type = REG_BINARY;
        return ReadHexList(in, data);
    }
    if (in.Take(Word(TypedPrefix))) {
        if (!ReadType(in, type)) return DataEnd::Bad;
        return ReadHexList(in, data);
    }
    return DataEnd::Bad;
}

// A quoted value name, escapes as written, between the quotes. *tooLong
// when it holds more characters than the platform takes.
bool ReadQuotedName(TextReader& in, Span* name, bool* tooLong) {
    if (!in.Take(u'"')) return false;
    name->begin = in.Pos();
    std::size_t length = 0;
    for (;;) {
        const std::uint32_t from = in.Pos();
        in.Seek(PlainRunEnd(in));
        length += in.Pos() - from;
        if (in.AtLineEnd()) return false;
        char16_t c = in.Peek();
        if (c == u'"') {
            name->end = in.Pos();
            in.Advance();
            *tooLong = length > MaxValueNameLength;
            return true;
        }
        in.Advance();
        if (c == 0 || !TakeEscape(in, &c)) return false;  // else a backslash
        ++length;
    }
}

namespace {

// The unit a name's spelling holds at `at`, escapes undone; `at` moves past it.
char16_t NameUnit(const Text& text, std::uint32_t& at) {
    char16_t c = text[at++];
    if (c != u'\\') return c;
    return Unescaped(text[at++]);  // a name that was read ends in no backslash
}

}  // namespace

Text UnescapedName(const Text& text, Span name) {
    Text plain;
    for (std::uint32_t at = name.begin; at != name.end;) plain.push_back(NameUnit(text, at));
    return plain;
}

bool ValueNameIs(const Text& text, Span name, TextView other) {
    std::size_t i = 0;
    for (std::uint32_t at = name.begin; at != name.end; ++i) {
        if (i == other.size() || !SameLetter(NameUnit(text, at), other[i])) return false;
    }
    return i == other.size();
}

bool SameValueName(const Text& text, Span a, Span b) {
    std::uint32_t at = a.begin;
    std::uint32_t other = b.begin;
    while (at != a.end && other != b.end) {
        if (!SameLetter(NameUnit(text, at), NameUnit(text, other))) return false;
    }
    return at == a.end && other == b.end;
}

std::uint64_t ValueNameHash(const Text& text, Span name) {
    std::uint64_t hash = NameHashStart();
    for (std::uint32_t at = name.begin; at != name.end;)
        hash = NameHashStep(hash, NameUnit(text, at));
    return hash;
}

}  // namespace lumivarden::host
