// A cursor over the hive file's text, with the steps every line is read by:
// blanks, line breaks, the rest of a line, a line's tail.
#ifndef LUMIVARDEN_POSIX_REGISTRY_TEXT_READER_H
#define LUMIVARDEN_POSIX_REGISTRY_TEXT_READER_H

#include <cstddef>
#include <cstdint>

#include "registry_types.h"

namespace lumivarden::host {

// A word the reader looks for, from an array: a view kept in memory would
// need a relocation, its pointer being the program's address.
template <std::size_t N>
constexpr TextView Word(const char16_t (&spelled)[N]) {
    return TextView(spelled, N - 1);
}

LUMIVARDEN_STEP bool IsLineBreak(char16_t c) {
    return c <= u'\r' && (c == u'\r' || c == u'\n');
}

// Over a Text, whose last unit a NUL follows: a loop that stops at a NUL
// stops there without testing for the end at each unit.
class TextReader {
  public:
    TextReader(const Text& text, std::uint32_t pos, std::uint32_t end)
        : text_(text.data()), pos_(pos), end_(end) {}

    const char16_t* Data() const { return text_; }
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

// The first NUL in [begin, end), or NoEntry.
std::uint32_t FindNul(const Text& text, std::uint32_t begin, std::uint32_t end);

// The line, counted from 1, that holds the unit.
std::uint32_t LineOf(const Text& text, std::uint32_t at);

}  // namespace lumivarden::host

#endif
