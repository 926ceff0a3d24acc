#include "hive_document.h"

#include <algorithm>
#include <cstring>

namespace lumivarden::host {
namespace {

constexpr TextView Header = u"Windows Registry Editor Version 5.00";
// The import takes the root's short name too.
constexpr TextView RootNames[] = {u"HKEY_CURRENT_USER", u"HKCU"};

// Where a key sits in the key table: its parent's number and its own name's
// hash, so that a path is found one step at a time, each step costing the
// length of its own name.
std::uint32_t KeyHash(std::uint32_t parent, std::uint64_t nameHash) {
    return static_cast<std::uint32_t>(MixHash(nameHash ^ (parent * 0x9E3779B97F4A7C15ull)));
}

bool SameKeyName(const Units& text, Span name, TextView other) {
    return name.end - name.begin == other.size() &&
           NamesEqual(TextView(text.data() + name.begin, other.size()), other);
}

// The slot of the key that matches, else the free slot where it would go.
std::size_t Probe(const HiveDocument& document, std::uint32_t hash, std::uint32_t parent,
                  TextView name) {
    const std::size_t mask = document.keyTable.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const KeySlot slot = document.keyTable[at];
        if (slot.key == 0) return at;
        if (slot.hash != hash) continue;
        const KeyEntry& key = document.keys[slot.key - 1];
        if (key.parent == parent && SameKeyName(document.text, key.name, name)) return at;
    }
}

// Kept at most half full, so that a probe passes a few slots whatever its
// size. Rebuilt from the keys, the old table given back first.
void MakeRoomForKey(HiveDocument& document, std::size_t keys) {
    std::vector<KeySlot>& table = document.keyTable;
    if (2 * keys < table.size()) return;
    const std::size_t size = table.empty() ? 16 : 2 * table.size();
    table.clear();
    table.shrink_to_fit();
    table.resize(size);
    const std::size_t mask = size - 1;
    std::uint32_t number = 0;
    for (const KeyEntry& key : document.keys) {
        if (++number == 1) continue;  // the root is no one's child
        std::size_t at = key.hash & mask;
        while (table[at].key != 0) at = (at + 1) & mask;
        table[at] = KeySlot{number, key.hash};
    }
}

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

class Indexer {
  public:
    explicit Indexer(HiveDocument& document) : doc_(document) {}

    const Refusal& refusal() const { return refusal_; }

    bool Run() {
        const Units& text = doc_.text;
        if (text.empty()) return Refuse(0, "empty: not a registry file");
        if (text[0] != 0xFEFF) {
            return Refuse(0,
                          "no UTF-16 byte-order mark: the file must be UTF-16LE, as the "
                          "registry editor writes it (is it UTF-8 or 8-bit text?)");
        }
        if (text.size() >= NoEntry) return Refuse(0, "too large: over 4 Gi code units");
        TextReader in(text, 1, static_cast<std::uint32_t>(text.size()));
        in.SkipBlanks();  // as the import allows
        if (!in.Take(Header) || !in.AtLineEnd()) {
            return Refuse(1, "the first line is not \"Windows Registry Editor Version 5.00\"");
        }
        const std::uint32_t headerEnd = in.Pos();
        in.TakeLineBreak();
        doc_.lineBreak = LineBreakOf(TextView(text.data() + headerEnd, in.Pos() - headerEnd));

        doc_.keys.push_back(KeyEntry{});  // the root
        Section* section = nullptr;       // a value line needs a section before it
        while (!in.AtEnd()) {
            const std::uint32_t lineStart = in.Pos();
            in.SkipBlanks();
            if (in.AtLineEnd() || in.Peek() == u';') {
                if (!in.TakeLineTail()) return RefuseLine(lineStart, "a NUL in a comment");
            } else if (in.Peek() == u'[') {
                std::uint32_t key = 0;
                if (!ReadSection(in, &key)) return RefuseLine(lineStart, refusal_.reason);
                section = AddSection(key, in.Pos());
            } else {
                in.Seek(lineStart);
                ValueLine value;
                const char* why = "a value line before any section";
                if (section == nullptr || !ReadValueLine(in, &value, &why)) {
                    return RefuseLine(lineStart, why);
                }
                section->lines.end = value.line.end;
            }
        }
        doc_.indexed = true;
        return true;
    }

  private:
    // "[HKEY_CURRENT_USER\a\b]": the name runs to the line's last ']', and what
    // follows it is ignored, as the import does. Empty components (a doubled or
    // trailing backslash) name nothing, except right after the root, which the
    // import refuses. "[-...]", a deletion, is not a key.
    bool ReadSection(TextReader& in, std::uint32_t* key) {
        in.Advance();
        const std::uint32_t begin = in.Pos();
        // What this name spells as the last section's did holds no line break.
        const std::uint32_t same = SameUnitsAsLastName(begin, in.End());
        in.Seek(begin + same);
        in.SkipToLineEnd();
        std::uint32_t close = in.Pos();
        while (close != begin && in.UnitAt(close - 1) != u']') --close;
        if (close-- == begin) return Refuse(begin, "a section line with no closing ']'");
        // What follows the name is ignored, as the import does, unless it
        // holds a NUL, where the import stops reading.
        for (std::uint32_t at = close + 1; at != in.Pos(); ++at) {
            if (in.UnitAt(at) == 0) return Refuse(at, "a NUL after a section's ']'");
        }
        const Units& text = doc_.text;
        TextReader name(text, begin, close);
        const std::size_t shared = SharedSteps(begin, close, std::min(same, close - begin));
        if (shared == 0) {
            if (!TakeFolded(name, RootNames[0]) && !TakeFolded(name, RootNames[1])) {
                return Refuse(begin, "a section naming no key of HKEY_CURRENT_USER");
            }
            path_.assign(1, Step{name.Pos() - begin, 0});
        } else {
            path_.resize(shared);
            name.Seek(begin + path_.back().end);
        }
        if (path_.size() == 1 && !name.AtEnd() && (!name.Take(u'\\') || name.Take(u'\\'))) {
            return Refuse(begin, "a section naming no key of HKEY_CURRENT_USER");
        }
        const std::uint64_t start = NameHashStart();
        for (std::uint32_t at = name.Pos(); at != close;) {
            if (text[at] == u'\\') {
                ++at;
                continue;
            }
            const std::uint32_t first = at;
            std::uint64_t hash = start;
            for (; at != close && text[at] != u'\\'; ++at) {
                if (text[at] == 0) return Refuse(at, "a NUL in a key name");
                hash = NameHashStep(hash, text[at]);
            }
            if (path_.size() > MaxKeyDepth) return Refuse(first, "a key more than 512 levels deep");
            if (at - first > MaxKeyNameLength) {
                return Refuse(first, "a key name of more than 255 characters");
            }
            path_.push_back(Step{at - begin, AddKey(path_.back().key, Span{first, at}, hash)});
        }
        previous_ = Span{begin, close};
        *key = path_.back().key;
        return in.TakeLineBreak();
    }

    bool Refuse(std::uint32_t at, const char* reason) {
        refusal_ = Refusal{at, reason};
        return false;
    }

    // A line that cannot be read: a NUL in it is the reason, where the
    // import would stop reading the file.
    bool RefuseLine(std::uint32_t lineStart, const char* reason) {
        TextReader in(doc_.text, lineStart, static_cast<std::uint32_t>(doc_.text.size()));
        for (; !in.AtLineEnd(); in.Advance()) {
            if (in.Peek() == 0)
                return Refuse(in.Pos(), "a NUL, where the platform's import stops reading");
        }
        return Refuse(lineStart, reason);
    }

    // How many units from `begin` on, up to `end`, are those of the last
    // section's name. Exports list a key's children right after it, so most
    // of a name is found this way; sixteen units are compared at a time while
    // they agree.
    std::uint32_t SameUnitsAsLastName(std::uint32_t begin, std::uint32_t end) const {
        const char16_t* name = doc_.text.data() + begin;
        const char16_t* last = doc_.text.data() + previous_.begin;
        const std::uint32_t length = std::min(previous_.end - previous_.begin, end - begin);
        std::uint32_t same = 0;
        while (length - same >= 16 && std::memcmp(name + same, last + same, 32) == 0) same += 16;
        while (same < length && name[same] == last[same]) ++same;
        return same;
    }

    // How many steps of the last section's path (the root, then each key)
    // this section's name [begin, close), which spells `same` units as the
    // last one did, shares: each step's key is then known without a look-up.
    std::size_t SharedSteps(std::uint32_t begin, std::uint32_t close, std::uint32_t same) const {
        std::size_t steps = path_.size();
        for (; steps > 0; --steps) {
            const std::uint32_t end = path_[steps - 1].end;
            if (end <= same && (begin + end == close || doc_.text[begin + end] == u'\\')) break;
        }
        return steps;
    }

    // The parent's child that the text names, added if it is not there.
    std::uint32_t AddKey(std::uint32_t parent, Span name, std::uint64_t nameHash) {
        const TextView spelled(doc_.text.data() + name.begin, name.end - name.begin);
        const std::uint32_t hash = KeyHash(parent, nameHash);
        MakeRoomForKey(doc_, keys_);
        KeySlot& slot = doc_.keyTable[Probe(doc_, hash, parent, spelled)];
        if (slot.key != 0) return slot.key - 1;
        const std::uint32_t key = keys_++;
        doc_.keys.push_back(KeyEntry{parent, name, hash});
        slot = KeySlot{key + 1, hash};
        return key;
    }

    // A section of the key whose value lines start at `begin`.
    Section* AddSection(std::uint32_t key, std::uint32_t begin) {
        const auto index = static_cast<std::uint32_t>(doc_.sections.size());
        doc_.sections.push_back(Section{Span{begin, begin}});
        KeyEntry& entry = doc_.keys[key];
        if (entry.lastSection == NoEntry) {
            entry.firstSection = index;
        } else {
            doc_.sections[entry.lastSection].next = index;
        }
        entry.lastSection = index;
        return &doc_.sections.back();
    }

    // The last section's path: where each step's name ends, counted from the
    // start of the section's name, and the key it names.
    struct Step {
        std::uint32_t end;
        std::uint32_t key;
    };
    std::vector<Step> path_;
    Span previous_;
    // doc_.keys.size(), counted here: a deque works its size out, and this
    // is asked for at each step of every section's path.
    std::uint32_t keys_ = 1;  // the root's is always there
    Refusal refusal_;

    HiveDocument& doc_;
};

void ForgetIndex(HiveDocument& document) {
    document.indexed = false;
    document.lineBreak = u"\r\n";
    document.keys = {};
    document.sections = {};
    document.keyTable = {};
}

}  // namespace

void MakeEmptyHive(HiveDocument& document) {
    constexpr TextView Empty = u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
    document.text.assign(Empty.begin(), Empty.end());
    IndexHive(document);
}

bool IndexHive(HiveDocument& document, Refusal* refusal) {
    ForgetIndex(document);
    Indexer indexer(document);
    if (indexer.Run()) return true;
    if (refusal != nullptr) *refusal = indexer.refusal();
    ForgetIndex(document);
    return false;
}

std::uint32_t LineOf(const Units& text, std::uint32_t at) {
    std::uint32_t line = 1;
    for (std::uint32_t each = 0; each < at && each < text.size(); ++each) {
        if (text[each] == u'\n' ||
            (text[each] == u'\r' && (each + 1 == text.size() || text[each + 1] != u'\n'))) {
            ++line;
        }
    }
    return line;
}

std::uint32_t FindChild(const HiveDocument& document, std::uint32_t parent, TextView name) {
    if (document.keyTable.empty()) return NoEntry;
    const KeySlot slot =
        document.keyTable[Probe(document, KeyHash(parent, NameHash(name)), parent, name)];
    return slot.key != 0 ? slot.key - 1 : NoEntry;
}

std::uint32_t FindKey(const HiveDocument& document, TextView path) {
    std::uint32_t key = 0;
    for (std::size_t start = 0; key != NoEntry && start < path.size();) {
        std::size_t end = path.find(u'\\', start);
        if (end == TextView::npos) end = path.size();
        if (end > start) key = FindChild(document, key, path.substr(start, end - start));
        start = end + 1;
    }
    return key;
}

bool NameIs(const HiveDocument& document, const ValueLine& value, TextView name) {
    return ValueNameIs(document.text, value.name, name);
}

bool FindValue(const HiveDocument& document, std::uint32_t key, TextView name, ValueLine* found) {
    bool any = false;
    ForEachValueLine(document, key, [&](const ValueLine& value) {
        if (NameIs(document, value, name)) {
            *found = value;
            any = true;
        }
    });
    return any;
}

Text KeyPathOf(const HiveDocument& document, std::uint32_t key) {
    std::vector<std::uint32_t> chain;
    for (; key != 0; key = document.keys[key].parent) chain.push_back(key);
    Text path;
    for (auto each = chain.rbegin(); each != chain.rend(); ++each) {
        if (!path.empty()) path.push_back(u'\\');
        const Span name = document.keys[*each].name;
        path.append(document.text.data() + name.begin, name.end - name.begin);
    }
    return path;
}

std::size_t DecodeValueData(const HiveDocument& document, const ValueLine& value, std::uint8_t* out,
                            std::size_t room) {
    TextReader in(document.text, value.data.begin, value.data.end);
    std::uint32_t type = 0;
    DataSink sink{out, room};
    ReadValueData(in, &type, &sink);
    return sink.size;
}

}  // namespace lumivarden::host
