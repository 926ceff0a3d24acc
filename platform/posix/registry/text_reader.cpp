#include "text_reader.h"

namespace lumivarden::host {

// Unit by unit: the words are a few units long, and most tries fail at the
// first (a hex list tried as "dword:"), where a call to memcmp would not.
bool TextReader::Take(TextView word) {
    if (end_ - pos_ < word.size()) return false;
    for (std::size_t each = 0; each != word.size(); ++each) {
        if (text_[pos_ + each] != word[each]) return false;
    }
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

bool TextReader::TakeRestOfLine() {
    std::uint32_t at = pos_;
    for (; at != end_ && !IsLineBreak(text_[at]); ++at) {
        if (text_[at] == 0) {
            pos_ = at;
            return false;
        }
    }
    pos_ = at;
    return TakeLineBreak();
}

bool TextReader::TakeLineTail() {
    SkipBlanks();
    if (!AtEnd() && Peek() == u';') return TakeRestOfLine();
    return AtLineEnd() && TakeLineBreak();
}

// Not inlined: the lines it scans are the rare ones the import passes.
__attribute__((noinline)) std::uint32_t FindNul(const Text& text, std::uint32_t begin,
                                                std::uint32_t end) {
    for (std::uint32_t at = begin; at != end; ++at) {
        if (text[at] == 0) return at;
    }
    return NoEntry;
}

std::uint32_t LineOf(const Text& text, std::uint32_t at) {
    std::uint32_t line = 1;
    for (std::uint32_t each = 0; each < at && each < text.size(); ++each) {
        if (text[each] == u'\n' ||
            (text[each] == u'\r' && (each + 1 == text.size() || text[each + 1] != u'\n'))) {
            ++line;
        }
    }
    return line;
}

}  // namespace lumivarden::host
