#include "hive_grammar.h"

#include <algorithm>
#include <cstring>

#include "value_data.h"

namespace lumivarden::host {
namespace {

// The import reads a version 4 file in UTF-16 as it reads version 5.
constexpr char16_t Header[] = u"Windows Registry Editor Version 5.00";
constexpr char16_t Version4Header[] = u"REGEDIT4";
// The import takes the root's short name too.
constexpr char16_t RootName[] = u"HKEY_CURRENT_USER";
constexpr char16_t RootShortName[] = u"HKCU";

// The line break as one of the three a file may use; CRLF for none.
TextView LineBreakOf(TextView spelled) {
    for (const TextView each : {TextView(u"\r\n"), TextView(u"\n"), TextView(u"\r")}) {
        if (spelled == each) return each;
    }
    return u"\r\n";
}

bool TakeFolded(TextReader& in, TextView word) {
    if (in.Take(word)) return true;  // as most files spell it
    const std::uint32_t start = in.Pos();
    for (char16_t c : word) {
        if (in.AtEnd() || FoldCase(in.Peek()) != c) {
            in.Seek(start);
            return false;
        }
        in.Advance();
    }
    return true;
}

}  // namespace

bool ReadHeader(TextReader& in, TextView* lineBreak) {
    in.SkipBlanks();  // as the import allows
    if ((!in.Take(Word(Header)) && !in.Take(Word(Version4Header))) || !in.AtLineEnd()) return false;
    const std::uint32_t headerEnd = in.Pos();
    in.TakeLineBreak();
    *lineBreak = LineBreakOf(TextView(in.Data() + headerEnd, in.Pos() - headerEnd));
    return true;
}

bool TakeSectionRoot(TextReader& in) {
    return TakeFolded(in, Word(RootName)) || TakeFolded(in, Word(RootShortName));
}

// The import gives up on a value line where the reader is: it reads on from
// the next line. A line read to its end holds no NUL; one given up on may,
// from where the import gave up.
void LineReader::GiveUpValue(Line* line) {
    in_.SkipToLineEnd();
    in_.TakeLineBreak();
    line->kind = LineKind::SkippedValue;
    line->nul = FindNul(text_, line->text.begin, in_.Pos());
}

// @= or "name"=, the data, then blanks, a comment or nothing, and the line's
// end; the reader is at '@' or '"'.
void LineReader::ReadValueLine(Line* line) {
    line->named = false;
    bool tooLong = false;
    if (in_.Take(u'@')) {
        line->name = Span{in_.Pos(), in_.Pos()};
    } else if (!ReadQuotedName(in_, &line->name, &tooLong)) {
        return GiveUpValue(line);
    }
    line->named = !tooLong;
    in_.SkipBlanks();
    if (!in_.Take(u'=')) return GiveUpValue(line);
    in_.SkipBlanks();
    line->data.begin = in_.Pos();
    if (in_.Take(u'-')) {
        if (!in_.TakeLineTail()) return GiveUpValue(line);
        // The platform refuses the name, and the import goes on.
        line->kind = tooLong ? LineKind::SkippedValue : LineKind::ValueDeletion;
        return;
    }
    switch (ReadValueData(in_, &line->type, nullptr)) {
        case DataEnd::CutOff:
            line->kind = LineKind::CutOff;
            return;
        case DataEnd::Bad:
            return GiveUpValue(line);
        case DataEnd::Read:
            break;
    }
    line->data.end = in_.Pos();
    if (!in_.TakeLineTail()) return GiveUpValue(line);
    line->kind = tooLong ? LineKind::SkippedValue : LineKind::Value;
}

// A section or a key deletion, or a line that is neither and is passed; the
// reader is at '['. The name runs to the line's last ']'.
void LineReader::ReadBracketLine(Line* line) {
    in_.Advance();
    const std::uint32_t begin = in_.Pos();
    // What this name spells as the last section's did holds no line break.
    const std::uint32_t same = SameUnitsAsLastSection(begin);
    in_.Seek(begin + same);
    in_.SkipToLineEnd();
    const std::uint32_t lineEnd = in_.Pos();
    in_.TakeLineBreak();
    std::uint32_t close = lineEnd;
    while (close != begin && text_[close - 1] != u']') --close;
    if (close == begin || text_[begin] == u' ' || text_[begin] == u'\t') {
        line->kind = LineKind::Comment;
        line->nul = FindNul(text_, line->text.begin, lineEnd);
        return;
    }
    --close;
    if (text_[begin] == u'-') {
        line->kind = LineKind::KeyDeletion;
        line->name = Span{begin + 1, close};
        line->nul = FindNul(text_, line->text.begin, lineEnd);
        return;
    }
    line->kind = LineKind::Section;
    line->name = Span{begin, close};
    line->sameAsLastSection = same;
    line->nul = FindNul(text_, close + 1, lineEnd);  // what follows the name is ignored
    lastSection_ = line->name;
}

void LineReader::ReadComment(Line* line) {
    line->kind = LineKind::Comment;
    if (in_.TakeRestOfLine()) return;
    line->nul = in_.Pos();
    in_.SkipToLineEnd();
    in_.TakeLineBreak();
}

// How many units from `begin` on are those of the last section's name.
// Exports list a key's children right after it, so most of a name is found
// this way; sixteen units are compared at a time while they agree.
std::uint32_t LineReader::SameUnitsAsLastSection(std::uint32_t begin) const {
    const char16_t* name = text_.data() + begin;
    const char16_t* last = text_.data() + lastSection_.begin;
    const std::uint32_t length = std::min(lastSection_.end - lastSection_.begin, in_.End() - begin);
    std::uint32_t same = 0;
    while (length - same >= 16 && std::memcmp(name + same, last + same, 32) == 0) same += 16;
    while (same < length && name[same] == last[same]) ++same;
    return same;
}

}  // namespace lumivarden::host
