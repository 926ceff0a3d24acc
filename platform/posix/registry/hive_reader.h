// Reading the hive file's text: lines, names and value data in the forms the
// platform's import reads. Shared by the indexer, which checks the whole file,
// and by the look-ups, which read one key's lines when asked.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_READER_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_READER_H

#include <cstdint>

#include "names.h"
#include "registry_types.h"

namespace lumivarden::host {

// One value line, continuation lines included.
struct ValueLine {
    Span line;  // from the line's first unit to past its last line break
    Span name;  // between the quotes, escapes as written; empty for the default value
    Span data;  // from '"', "dword:" or "hex" to past the data's last unit
    std::uint32_t type = 0;
    // Whether `name` names a value the platform can hold: read, and within
    // the platform's length.
    bool named = false;
};

// What the import makes of a line that starts a value.
enum class ValueLineKind : std::uint8_t {
    Value,     // a value it sets
    Deletion,  // "name"=-: a value it deletes
    // A line it skips, with the continuation lines it reads before giving up;
    // the file's next line is read as usual.
    Skipped,
    // A continuation that the file's end cuts off: the import would read the
    // next line added to the file as more of it.
    CutOff,
};

LUMIVARDEN_STEP bool IsLineBreak(char16_t c) {
    return c <= u'\r' && (c == u'\r' || c == u'\n');
}

class TextReader {
  public:
    TextReader(const Units& text, std::uint32_t pos, std::uint32_t end)
        : text_(text.data()), pos_(pos), end_(end) {}

    const char16_t* Units() const { return text_; }
    std::uint32_t Pos() const { return pos_; }
    std::uint32_t End() const { return end_; }
    void Seek(std::uint32_t pos) { pos_ = pos; }
    bool AtEnd() const { return pos_ == end_; }
    // The next unit; only when not AtEnd().
    LUMIVARDEN_STEP char16_t Peek() const { return text_[pos_]; }
    char16_t UnitAt(std::uint32_t at) const { return text_[at]; }
    LUMIVARDEN_STEP bool AtLineEnd() const { return pos_ == end_ || IsLineBreak(text_[pos_]); }
    void Advance() { ++pos_; }

    LUMIVARDEN_STEP bool Take(char16_t c) {
        if (pos_ == end_ || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool Take(TextView word);
    LUMIVARDEN_STEP void SkipBlanks() {
        std::uint32_t at = pos_;
        while (at != end_ && (text_[at] == u' ' || text_[at] == u'\t')) ++at;
        pos_ = at;
    }
    // CRLF, LF or CR; the end of the text ends the last line as well.
    bool TakeLineBreak();
    LUMIVARDEN_STEP void SkipToLineEnd() {
        std::uint32_t at = pos_;
        while (at != end_ && !IsLineBreak(text_[at])) ++at;
        pos_ = at;
    }
    // The rest of the line and its line break; false, at the NUL, when the
    // line holds one.
    bool TakeRestOfLine();
    // Blanks, then a comment or nothing, then the line break. False on
    // anything else, a NUL in the comment included.
    bool TakeLineTail();

  private:
    const char16_t* text_;
    std::uint32_t pos_;
    std::uint32_t end_;
};

// Where a value's data goes as it is read: counted, and written into a buffer
// while it has room, so that data is decoded once, straight into the buffer
// it is asked for, and a query of its size alone allocates nothing.
struct DataSink {
    std::uint8_t* out = nullptr;
    std::size_t room = 0;
    std::size_t size = 0;

    void Put(std::uint8_t byte) {
        if (size < room) out[size] = byte;
        ++size;
    }
};

// Reads the data of a value line after its '=' and blanks, up to the line's
// tail: "text", dword:, hex: or hex(type):, continuation lines included, as
// the import reads them. With data null it only checks. Value, Skipped (at
// the unit where the import gives up) or CutOff.
ValueLineKind ReadValueData(TextReader& in, std::uint32_t* type, DataSink* data);

// A line that starts a value, from its first unit, blanks before it
// included: @= or "name"=, the data, then blanks, a comment or nothing, and
// the line's end. The reader ends past the lines the import reads with it.
ValueLineKind ReadValueLine(TextReader& in, ValueLine* value);

// A value name as the file spells it, escapes undone as the import undoes them.
Text UnescapedName(const Units& text, Span name);

// Whether the value's name, as the file spells it, is this name.
bool ValueNameIs(const Units& text, Span name, TextView other);

// Whether two names as the file spells them name one value.
bool SameValueName(const Units& text, Span a, Span b);

// NameHash of the name the file spells, escapes undone.
std::uint64_t ValueNameHash(const Units& text, Span name);

}  // namespace lumivarden::host

#endif
