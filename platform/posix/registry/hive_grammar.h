// The hive file's grammar, as the platform's import reads it: what each line
// of the file is. Start here, then read hive_import.h: the one pass that
// reads a file, each line to its kind's handler. The index, the look-ups and
// the edits take lines from LineReader too; none decides a line's kind.
//
//   file     := BOM header line*
//   header   := blanks ("Windows Registry Editor Version 5.00" | "REGEDIT4") break
//   line     := blank | Comment | Section | KeyDeletion
//             | Value | ValueDeletion | SkippedValue | CutOff
//
// A blank line (blanks alone) sets nothing, and is often most of a file:
// LineReader passes over it. A value's continuation lines (a hex list's,
// after a backslash) belong to its line; value_data.h reads them. The import
// reads forward, a line at a time, and so does LineReader: it never looks
// back.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_GRAMMAR_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_GRAMMAR_H

#include <cstdint>

#include "names.h"
#include "text_reader.h"

namespace lumivarden::host {

enum class LineKind : std::uint8_t {
    Comment,  // ';', or any line that starts no value and no section: passed
    // "[HKEY_CURRENT_USER\a\b]", text after the last ']' ignored: the key the
    // lines below it set values in. A '[' followed by a blank, or with no
    // ']', is a Comment, and the key before it stays.
    Section,
    KeyDeletion,    // "[-HKEY_CURRENT_USER\a\b]": the key and all below it
    Value,          // @= or "name"=, then data the import takes
    ValueDeletion,  // "name"=-
    // A line that starts a value and that the import skips, with the
    // continuation lines it reads before giving up; it goes on at the next.
    SkippedValue,
    // A value whose continuation the file's end cuts off: the import would
    // read the next line added to the file as more of it.
    CutOff,
};

struct Line {
    LineKind kind = LineKind::Comment;
    Span text;  // from the line's first unit to past its last line break
    // Section and KeyDeletion: the path, after "[" or "[-", up to the last
    // ']'. Value lines: the name between the quotes, escapes as written;
    // empty for the default value (@).
    Span name;
    // Section: how many units of the name are spelled as the last section
    // line's name was; they hold no line break and no NUL.
    std::uint32_t sameAsLastSection = 0;
    // Value: from '"', "dword:" or "hex" to past the data's last unit.
    Span data;
    std::uint32_t type = 0;  // Value
    // Value lines: whether `name` names a value the platform can hold:
    // read, and within the platform's length.
    bool named = false;
    // The first NUL the line holds, else NoEntry: the import stops reading
    // there. A line the import reads to its end holds none; a Section's name
    // is checked as its path is read (ReadSectionSteps).
    std::uint32_t nul = NoEntry;
};

// The first line, the reader just past the byte-order mark: false when it is
// not a header. The reader ends at the next line; *lineBreak is the header's
// own, which new lines take (CRLF when it has none).
bool ReadHeader(TextReader& in, TextView* lineBreak);

class LineReader {
  public:
    LineReader(const Text& text, std::uint32_t begin, std::uint32_t end)
        : text_(text), in_(text, begin, end) {}

    // The next line that is not blank, false at the end of the text.
    LUMIVARDEN_STEP bool Next(Line* line) {
        for (;;) {
            if (in_.AtEnd()) return false;
            line->text.begin = in_.Pos();
            in_.SkipBlanks();
            if (!in_.AtLineEnd()) break;
            in_.TakeLineBreak();
        }
        line->nul = NoEntry;
        if (const char16_t first = in_.Peek(); first == u'"' || first == u'@') {
            ReadValueLine(line);
        } else if (first == u'[') {
            ReadBracketLine(line);
        } else {
            ReadComment(line);
        }
        line->text.end = in_.Pos();
        return true;
    }

  private:
    void ReadValueLine(Line* line);
    void ReadBracketLine(Line* line);
    void ReadComment(Line* line);
    void GiveUpValue(Line* line);
    std::uint32_t SameUnitsAsLastSection(std::uint32_t begin) const;

    const Text& text_;
    TextReader in_;
    Span lastSection_;  // the last Section line's name
};

// The section path's root: HKEY_CURRENT_USER or HKCU, in any case. False,
// nothing taken, for another root or none.
bool TakeSectionRoot(TextReader& in);

// How a section line's path reads.
enum class SectionPath : std::uint8_t {
    Key,    // a key of this branch the platform can hold, or the root
    NoKey,  // another root, or a path the platform refuses
    Nul,    // a NUL in the name: the import stops reading there
};

// A section path that names no key from `at` on: NoKey, or Nul where the rest
// of it holds one.
inline SectionPath NoKeyAt(const Text& text, std::uint32_t at, std::uint32_t close,
                           std::uint32_t* nul) {
    *nul = FindNul(text, at, close);
    return *nul == NoEntry ? SectionPath::NoKey : SectionPath::Nul;
}

// The path grammar of a section line, which differs from the registry
// functions' (names.h, ForEachKeyStep):
// - it starts with the root's name, then one backslash: a second one there
//   makes a path the platform refuses, so the line names no key;
// - later empty steps (doubled or trailing backslashes) name nothing;
// - a step longer than a key name may be, or a path deeper than
//   MaxKeyDepth, names no key, where the functions refuse the call;
// - a NUL stops the import.
// Reads the steps from `at`, where `depth` steps are known already (the root
// alone when depth is 0: the one-backslash rule applies), to `close`. Every
// step is checked before visit(Span step, std::uint64_t nameHash) sees any,
// in order; *nul is set for SectionPath::Nul.
template <class Visit>
SectionPath ReadSectionSteps(const Text& text, std::uint32_t at, std::uint32_t close,
                             std::size_t depth, Visit visit, std::uint32_t* nul) {
    const auto noKey = [&] { return NoKeyAt(text, at, close, nul); };
    if (depth == 0 && at != close &&
        (text[at] != u'\\' || (at + 1 != close && text[at + 1] == u'\\'))) {
        return noKey();
    }
    for (std::uint32_t each = at; each != close;) {
        const std::uint32_t first = each;
        for (; each != close && text[each] != u'\\'; ++each) {
            if (text[each] == 0) {
                *nul = each;
                return SectionPath::Nul;
            }
        }
        if (each - first > MaxKeyNameLength) return noKey();
        if (each != first && ++depth > MaxKeyDepth) return noKey();
        if (each != close) ++each;
    }
    const std::uint64_t start = NameHashStart();
    while (at != close) {
        if (text[at] == u'\\') {
            ++at;
            continue;
        }
        const std::uint32_t first = at;
        std::uint64_t hash = start;
        for (; at != close && text[at] != u'\\'; ++at) hash = NameHashStep(hash, text[at]);
        visit(Span{first, at}, hash);
    }
    return SectionPath::Key;
}

// What a person wrote inside a value's continuation lines: each comment (one
// after a continuation backslash too) and each blank or comment line, in
// order, every one handed to visit(TextView) as a line of its own without its
// line break.
template <class Visit>
void ForEachCommentWithin(const Text& text, Span data, Visit visit) {
    for (std::uint32_t at = data.begin;;) {
        TextReader in(text, at, data.end);
        in.SkipToLineEnd();
        if (in.AtEnd()) return;  // the data's last line
        // Hex lists hold no ';': one on a data line starts its comment.
        const TextView line(text.data() + at, in.Pos() - at);
        const std::size_t comment = line.find(u';');
        if (comment != TextView::npos) visit(line.substr(comment));
        in.TakeLineBreak();
        for (;;) {  // blank and comment lines, up to the next data line
            const std::uint32_t start = in.Pos();
            in.SkipBlanks();
            if (!in.AtLineEnd() && in.Peek() != u';') break;
            in.SkipToLineEnd();
            visit(TextView(text.data() + start, in.Pos() - start));
            in.TakeLineBreak();
        }
        at = in.Pos();
    }
}

}  // namespace lumivarden::host

#endif
