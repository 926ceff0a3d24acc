#include "hive_edit.h"

#include <algorithm>

#include "hive_format.h"

namespace lumivarden::host {
namespace {

std::uint32_t UnitCount(const HiveDocument& document) {
    return static_cast<std::uint32_t>(document.text.size());
}

// Whether a line ends just before `at`.
bool AtLineStart(const HiveDocument& document, std::uint32_t at) {
    return at > 0 && IsLineBreak(document.text[at - 1]);
}

// Where the line that holds `at` ends, its line break not included.
std::uint32_t LineEnd(const HiveDocument& document, std::uint32_t at) {
    TextReader in(document.text, at, UnitCount(document));
    in.SkipToLineEnd();
    return in.Pos();
}

TextView TextBetween(const HiveDocument& document, std::uint32_t begin, std::uint32_t end) {
    return TextView(document.text.data() + begin, end - begin);
}

// Replaces the units [begin, end) by the text, in place.
bool Splice(HiveDocument& document, std::uint32_t begin, std::uint32_t end, const Text& text) {
    if (UnitCount(document) - (end - begin) + text.size() >= NoEntry) return false;
    Text& units = document.text;
    const auto at = [&](std::size_t unit) { return units.begin() + static_cast<long>(unit); };
    if (text.size() > end - begin) {
        units.insert(at(end), text.size() - (end - begin), 0);
    } else {
        units.erase(at(begin + text.size()), at(end));
    }
    std::copy(text.begin(), text.end(), at(begin));
    document.indexed = false;
    return true;
}

// New sections at the end of the file, each set off by a blank line as the
// editor writes them; the value line, if any, goes under the last.
bool AppendSections(HiveDocument& document, const std::vector<Text>& paths, const Text& valueLine) {
    const std::uint32_t end = UnitCount(document);
    const TextView lineBreak = document.lineBreak;
    Text text;
    if (!AtLineStart(document, end)) text.append(lineBreak);  // a last line without its line end
    // A blank line before the first, unless the file ends with one.
    std::uint32_t lastLineEnd = end;
    if (lastLineEnd > 0 && document.text[lastLineEnd - 1] == u'\n') --lastLineEnd;
    if (lastLineEnd > 0 && document.text[lastLineEnd - 1] == u'\r') --lastLineEnd;
    if (!AtLineStart(document, end) || !AtLineStart(document, lastLineEnd)) {
        text.append(lineBreak);
    }
    for (const Text& path : paths) {
        AppendSectionLine(text, path, lineBreak);
        if (&path == &paths.back()) text += valueLine;
        text.append(lineBreak);
    }
    return Splice(document, end, end, text);
}

}  // namespace

bool AddKeySections(HiveDocument& document, TextView path) {
    // Ancestors already there keep their spelling.
    std::uint32_t ancestor = 0;
    std::vector<Text> paths;
    Text spelled;
    ForEachKeyStep(path, [&](TextView step) {
        if (paths.empty()) {  // still among keys that are there: one step down
            const std::uint32_t child = FindChild(document, ancestor, step);
            if (child != NoEntry) {
                ancestor = child;
                return true;
            }
            spelled = KeyPathOf(document, ancestor);
        }
        if (!spelled.empty()) spelled.push_back(u'\\');
        spelled.append(step);
        paths.push_back(spelled);
        return true;
    });
    return AppendSections(document, paths, Text());
}

bool SetValue(HiveDocument& document, std::uint32_t key, TextView name, std::uint32_t type,
              const std::uint8_t* data, std::size_t size) {
    const TextView lineBreak = document.lineBreak;
    if (const Line* const found = FindValue(document, key, name)) {
        const Line& value = *found;
        // The line that counts keeps all but its data: the blanks, name and
        // '=' before it, the blanks and comment after it, the comments and
        // blank lines among its continuation lines (right after it now), and
        // its own line end.
        // Its decoration is copied once, into a line sized for it first: the
        // copy is the edit's only memory that grows with what the file holds.
        Text line(TextBetween(document, value.text.begin, value.data.begin));
        AppendValueData(line, type, data, size, lineBreak, line.size());
        const std::uint32_t tailEnd = LineEnd(document, value.data.end);
        std::size_t decoration = 0;
        ForEachCommentWithin(document.text, value.data,
                             [&](TextView each) { decoration += lineBreak.size() + each.size(); });
        line.reserve(line.size() + (tailEnd - value.data.end) + decoration +
                     (value.text.end - tailEnd));
        line.append(TextBetween(document, value.data.end, tailEnd));
        ForEachCommentWithin(document.text, value.data, [&](TextView each) {
            line.append(lineBreak);
            line.append(each);
        });
        line.append(TextBetween(document, tailEnd, value.text.end));
        return Splice(document, value.text.begin, value.text.end, line);
    }
    Text line;
    const std::uint32_t last = document.keys[key].lastSection;
    if (last == NoEntry) {  // the key has no section of its own yet
        AppendValueLine(line, name, type, data, size, lineBreak);
        return AppendSections(document, {KeyPathOf(document, key)}, line);
    }
    const std::uint32_t at = document.sections[last].lines.end;
    if (!AtLineStart(document, at)) line.append(lineBreak);  // after a last line without its end
    AppendValueLine(line, name, type, data, size, lineBreak);
    return Splice(document, at, at, line);
}

bool DeleteValue(HiveDocument& document, std::uint32_t key, TextView name) {
    std::vector<Span> lines;
    ForEachValueLine(document, key, [&](const Line& value) {
        if (NameIs(document, value, name)) lines.push_back(value.text);
    });
    if (lines.empty()) return false;
    // One pass that closes every gap, however many lines the name had.
    Text& text = document.text;
    std::size_t kept = lines.front().begin;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t from = lines[i].end;
        const std::size_t to = i + 1 < lines.size() ? lines[i + 1].begin : text.size();
        std::copy(text.begin() + static_cast<long>(from), text.begin() + static_cast<long>(to),
                  text.begin() + static_cast<long>(kept));
        kept += to - from;
    }
    text.resize(kept);
    document.indexed = false;
    return true;
}

}  // namespace lumivarden::host
