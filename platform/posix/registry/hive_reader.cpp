#include "hive_reader.h"

#include "winapi.h"

namespace lumivarden::host {
namespace {

// Bytes and type numbers may have leading zeros, as the import reads them;
// only their value is bounded.
constexpr int AnyDigits = 0x7FFFFFFF;

// Their lengths known here, not counted at each value.
constexpr TextView DwordPrefix = u"dword:";
constexpr TextView BinaryPrefix = u"hex:";
constexpr TextView TypedPrefix = u"hex(";
constexpr TextView TypedPrefixEnd = u"):";

// The value of a hex digit, or -1.
int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    c |= 0x20;  // lower case
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

bool IsHexDigit(char16_t c) {
    return (static_cast<char16_t>(c - u'0') < 10) | (static_cast<char16_t>((c | 0x20) - u'a') < 6);
}

// Bytes of one or two hex digits separated by commas; a comma followed by a
// backslash continues the list on a later line, past blank and comment lines.
// A continuation that the file's end cuts off is refused: the file was cut
// short, and a value line added after it would read as its continuation.
bool ReadHexList(TextReader& in, DataSink* data) {
    in.SkipBlanks();
    if (in.AtLineEnd() || in.Peek() == u';') return true;
    for (;;) {  // at a byte, blanks before it allowed
        // Most of a list is "hh," after "hh,".
        const char16_t* const from = in.Units() + in.Pos();
        const char16_t* const end = in.Units() + in.End();
        const char16_t* at = from;
        for (; end - at >= 3 && at[2] == u',' && IsHexDigit(at[0]) && IsHexDigit(at[1]); at += 3) {
            if (data != nullptr) {
                data->Put(static_cast<std::uint8_t>(HexDigit(at[0]) * 16 + HexDigit(at[1])));
            }
        }
        const bool afterComma = at != from;
        in.Seek(static_cast<std::uint32_t>(at - in.Units()));
        if (!afterComma) {
            in.SkipBlanks();
            std::uint32_t byte = 0;
            if (!in.TakeHexNumber(AnyDigits, 0xFF, &byte)) return false;
            if (data != nullptr) data->Put(static_cast<std::uint8_t>(byte));
            if (!in.Take(u',')) return true;
        }
        in.SkipBlanks();
        if (in.Take(u'\\')) {
            if (!in.TakeLineTail()) return false;
            for (;;) {  // the next line that holds anything but a comment
                in.SkipBlanks();
                if (in.AtEnd()) return false;
                if (!in.AtLineEnd() && in.Peek() != u';') break;
                if (!in.TakeLineTail()) return false;
            }
        } else if (in.AtLineEnd() || in.Peek() == u';') {
            return true;  // a comma at the end of the line ends the list
        }
    }
}

// Where a run of plain characters in quotes ends: at '"', '\\', a line
// break, NUL or the end.
std::uint32_t PlainRunEnd(const TextReader& in) {
    const char16_t* at = in.Units() + in.Pos();
    const char16_t* const end = in.Units() + in.End();
    for (; at != end; ++at) {
        const char16_t c = *at;
        if (c <= u'\\' && (c == u'"' || c == u'\\' || IsLineBreak(c) || c == 0)) break;
    }
    return static_cast<std::uint32_t>(at - in.Units());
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
        if (c == 0) return false;
        // A backslash.
        if (in.AtLineEnd()) return false;
        c = in.Peek();
        in.Advance();
        // Wine's reg export writes line breaks in texts this way. The import
        // skips a line with "\0", which no export writes.
        if (c == u'r' || c == u'n') {
            c = c == u'r' ? u'\r' : u'\n';
        } else if (c != u'\\' && c != u'"') {
            return false;
        }
        if (data != nullptr) {
            data->Put(static_cast<std::uint8_t>(c & 0xFF));
            data->Put(static_cast<std::uint8_t>(c >> 8));
        }
    }
}

// A quoted value name, escapes as written, between the quotes. Only \\ and \"
// are escapes in a name.
bool ReadQuotedName(TextReader& in, Span* name) {
    if (!in.Take(u'"')) return false;
    name->begin = in.Pos();
    std::size_t length = 0;
    for (;;) {
        const std::uint32_t from = in.Pos();
        in.Seek(PlainRunEnd(in));
        length += in.Pos() - from;
        if (in.AtLineEnd()) return false;
        const char16_t c = in.Peek();
        if (c == u'"') {
            name->end = in.Pos();
            in.Advance();
            return length <= MaxValueNameLength;
        }
        if (c == 0) return false;
        in.Advance();  // a backslash: only \\ and \" may follow
        if (in.AtLineEnd() || (in.Peek() != u'\\' && in.Peek() != u'"')) return false;
        in.Advance();
        ++length;
    }
}

}  // namespace

bool TextReader::Take(TextView word) {
    if (end_ - pos_ < word.size()) return false;
    if (TextView(text_ + pos_, word.size()) != word) return false;
    pos_ += static_cast<std::uint32_t>(word.size());
    return true;
}

bool TextReader::TakeLineBreak() {
    if (AtEnd()) return true;
    if (Take(u'\r')) {
        Take(u'\n');
        return true;
    }
    return Take(u'\n');
}

bool TextReader::TakeComment() {
    if (!Take(u';')) return false;
    std::uint32_t at = pos_;
    for (; at != end_ && !IsLineBreak(text_[at]); ++at) {
        if (text_[at] == 0) return false;
    }
    pos_ = at;
    return true;
}

bool TextReader::TakeLineTail() {
    SkipBlanks();
    if (!AtEnd() && Peek() == u';' && !TakeComment()) return false;
    return AtLineEnd() && TakeLineBreak();
}

bool TextReader::TakeHexNumber(int maxDigits, std::uint32_t maxValue, std::uint32_t* number) {
    std::uint32_t result = 0;
    int digits = 0;
    for (int digit; !AtEnd() && (digit = HexDigit(Peek())) >= 0; ++pos_) {
        if (++digits > maxDigits || result > (maxValue - static_cast<std::uint32_t>(digit)) / 16)
            return false;
        result = result * 16 + static_cast<std::uint32_t>(digit);
    }
    *number = result;
    return digits > 0;
}

bool ReadValueData(TextReader& in, std::uint32_t* type, DataSink* data) {
    if (!in.AtEnd() && in.Peek() == u'"') {
        *type = REG_SZ;
        return ReadQuotedData(in, data);
    }
    if (in.Take(DwordPrefix)) {
        in.SkipBlanks();
        // Up to eight digits: the import skips a ninth, even a leading zero.
        std::uint32_t number = 0;
        if (!in.TakeHexNumber(8, 0xFFFFFFFF, &number)) return false;
        *type = REG_DWORD;
        if (data != nullptr) {
            for (int shift = 0; shift < 32; shift += 8) {
                data->Put(static_cast<std::uint8_t>(number >> shift));
            }
        }
        return true;
    }
    if (in.Take(BinaryPrefix)) {
        *type = REG_BINARY;
        return ReadHexList(in, data);
    }
    if (in.Take(TypedPrefix)) {
        in.SkipBlanks();
        if (!in.TakeHexNumber(AnyDigits, 0xFFFFFFFF, type) || !in.Take(TypedPrefixEnd))
            return false;
        return ReadHexList(in, data);
    }
    return false;  // "-", a deletion, among others
}

bool ReadValueLine(TextReader& in, ValueLine* value, const char** why) {
    const char* unused = nullptr;
    const char*& reason = why != nullptr ? *why : unused;
    value->line.begin = in.Pos();
    in.SkipBlanks();
    if (in.Take(u'@')) {
        value->name = Span{in.Pos(), in.Pos()};
    } else if (!ReadQuotedName(in, &value->name)) {
        reason =
            "a value name the import reads otherwise: an unknown escape, a line break, no closing "
            "quote, or more than 16,383 characters";
        return false;
    }
    in.SkipBlanks();
    if (!in.Take(u'=')) {
        reason = "no '=' after the value's name";
        return false;
    }
    in.SkipBlanks();
    value->data.begin = in.Pos();
    if (!in.AtEnd() && in.Peek() == u'-') {
        reason = "a line deleting a value, which a hive cannot hold";
        return false;
    }
    if (!ReadValueData(in, &value->type, nullptr)) {
        reason =
            "value data the import does not read as written (man lumivarden lists the forms it "
            "reads)";
        return false;
    }
    value->data.end = in.Pos();
    if (!in.TakeLineTail()) {
        reason = "text after the value's data";
        return false;
    }
    value->line.end = in.Pos();
    return true;
}

Text UnescapedName(const Units& text, Span name) {
    Text plain;
    for (std::uint32_t at = name.begin; at != name.end; ++at) {
        if (text[at] == u'\\') ++at;  // only \\ and \" are in a name that was read
        plain.push_back(text[at]);
    }
    return plain;
}

bool ValueNameIs(const Units& text, Span name, TextView other) {
    std::size_t i = 0;
    for (std::uint32_t at = name.begin; at != name.end; ++at, ++i) {
        if (text[at] == u'\\') ++at;
        if (i == other.size() || !SameLetter(text[at], other[i])) return false;
    }
    return i == other.size();
}

}  // namespace lumivarden::host
