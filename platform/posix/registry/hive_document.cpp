#include "hive_document.h"

namespace lumivarden::host {
namespace {

constexpr std::u16string_view Header = u"Windows Registry Editor Version 5.00";
// The import takes the root's short name too.
constexpr std::u16string_view RootNames[] = {u"HKEY_CURRENT_USER", u"HKCU"};

// Where a key sits in the key table: its parent's number and its own name's
// hash, so that a path is found one step at a time, each step costing the
// length of its own name.
std::uint32_t KeyHash(std::uint32_t parent, std::uint64_t nameHash) {
    return static_cast<std::uint32_t>(MixHash(nameHash ^ (parent * 0x9E3779B97F4A7C15ull)));
}

// The slot of the key that matches, else the free slot where it would go.
template <class Matches>
std::size_t Probe(const HiveDocument& document, std::uint32_t hash, Matches matches) {
    const std::size_t mask = document.keyTable.size() - 1;
    std::size_t at = hash & mask;
    for (std::uint32_t slot; (slot = document.keyTable[at]) != 0; at = (at + 1) & mask) {
        const KeyEntry& key = document.keys[slot - 1];
        if (key.hash == hash && matches(key)) break;
    }
    return at;
}

// Kept at most half full, so that a probe passes a few slots whatever its
// size. Rebuilt from the keys, the old table given back first.
void MakeRoomForKey(HiveDocument& document) {
    std::vector<std::uint32_t>& table = document.keyTable;
    if (2 * document.keys.size() < table.size()) return;
    const std::size_t size = table.empty() ? 16 : 2 * table.size();
    table.clear();
    table.shrink_to_fit();
    table.resize(size);
    const std::size_t mask = size - 1;
    for (std::size_t key = 1; key < document.keys.size(); ++key) {
        std::size_t at = document.keys[key].hash & mask;
        while (table[at] != 0) at = (at + 1) & mask;
        table[at] = static_cast<std::uint32_t>(key + 1);
    }
}

bool TakeFolded(TextReader& in, std::u16string_view word) {
    const TextReader start = in;
    for (char16_t c : word) {
        if (in.AtEnd() || FoldCase(in.Peek()) != c) {
            in = start;
            return false;
        }
        in.Advance();
    }
    return true;
}

class Indexer {
  public:
    explicit Indexer(HiveDocument& document) : doc_(document) {}

    bool Run() {
        const std::string& bytes = doc_.bytes;
        if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes.size() / 2 >= NoEntry ||
            static_cast<unsigned char>(bytes[0]) != 0xFF ||
            static_cast<unsigned char>(bytes[1]) != 0xFE) {
            return false;
        }
        TextReader in(bytes, 1, static_cast<std::uint32_t>(bytes.size() / 2));
        if (!in.Take(Header) || !in.AtLineEnd()) return false;
        in.TakeLineBreak();

        doc_.keys.push_back(KeyEntry{});  // the root
        Section* section = nullptr;       // a value line needs a section before it
        while (!in.AtEnd()) {
            const std::uint32_t lineStart = in.Pos();
            in.SkipBlanks();
            if (in.AtLineEnd() || in.Peek() == u';') {
                in.SkipToLineEnd();
                in.TakeLineBreak();
            } else if (in.Peek() == u'[') {
                std::uint32_t key = 0;
                if (!ReadSection(in, &key)) return false;
                section = AddSection(key, in.Pos());
            } else {
                in.Seek(lineStart);
                ValueLine value;
                if (section == nullptr || !ReadValueLine(in, &value)) return false;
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
        in.SkipToLineEnd();
        std::uint32_t close = in.Pos();
        while (close != begin && in.UnitAt(close - 1) != u']') --close;
        if (close-- == begin) return false;
        TextReader name(doc_.bytes, begin, close);
        if (!TakeFolded(name, RootNames[0]) && !TakeFolded(name, RootNames[1])) return false;
        if (!name.AtEnd() && (!name.Take(u'\\') || name.Take(u'\\'))) return false;
        *key = 0;
        for (std::size_t depth = 0; !name.AtEnd(); name.Take(u'\\')) {
            const std::uint32_t start = name.Pos();
            while (!name.AtEnd() && name.Peek() != u'\\') {
                if (name.Peek() == 0) return false;
                name.Advance();
            }
            if (name.Pos() == start) continue;
            if (++depth > MaxKeyDepth || !AddKey(key, Span{start, name.Pos()})) return false;
        }
        return in.TakeLineBreak();
    }

    // Finds or adds the child of *key that the text names.
    bool AddKey(std::uint32_t* key, Span name) {
        std::size_t length = 0;
        const std::uint32_t hash =
            KeyHash(*key, HashOfName(NameCursor(doc_.bytes, name, false), &length));
        if (length > MaxKeyNameLength) return false;
        MakeRoomForKey(doc_);
        const std::uint32_t parent = *key;
        const std::size_t slot = Probe(doc_, hash, [&](const KeyEntry& other) {
            return other.parent == parent && SameName(NameCursor(doc_.bytes, other.name, false),
                                                      NameCursor(doc_.bytes, name, false));
        });
        if (doc_.keyTable[slot] != 0) {
            *key = doc_.keyTable[slot] - 1;
            return true;
        }
        *key = static_cast<std::uint32_t>(doc_.keys.size());
        doc_.keys.push_back(KeyEntry{parent, name, hash});
        doc_.keyTable[slot] = *key + 1;
        return true;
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

    HiveDocument& doc_;
};

void ForgetIndex(HiveDocument& document) {
    document.indexed = false;
    document.keys = {};
    document.sections = {};
    document.keyTable = {};
}

Text TextOf(const HiveDocument& document, Span span, bool escaped) {
    Text text;
    NameCursor cursor(document.bytes, span, escaped);
    for (char16_t c = 0; cursor.Next(&c);) text.push_back(c);
    return text;
}

}  // namespace

void MakeEmptyHive(HiveDocument& document) {
    document.bytes.assign("\xFF\xFE");
    AppendUtf16(document.bytes, u"Windows Registry Editor Version 5.00\r\n\r\n");
    IndexHive(document);
}

bool IndexHive(HiveDocument& document) {
    ForgetIndex(document);
    if (Indexer(document).Run()) return true;
    ForgetIndex(document);
    return false;
}

std::uint32_t FindChild(const HiveDocument& document, std::uint32_t parent, TextView name) {
    if (document.keyTable.empty()) return NoEntry;
    const std::uint32_t hash = KeyHash(parent, NameHash(name));
    const std::uint32_t slot = document.keyTable[Probe(document, hash, [&](const KeyEntry& key) {
        return key.parent == parent &&
               SameName(NameCursor(document.bytes, key.name, false), ViewCursor(name));
    })];
    return slot != 0 ? slot - 1 : NoEntry;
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
    return SameName(NameCursor(document.bytes, value.name, true), ViewCursor(name));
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
        path += TextOf(document, document.keys[*each].name, false);
    }
    return path;
}

Text ValueNameOf(const HiveDocument& document, const ValueLine& value) {
    return TextOf(document, value.name, true);
}

Bytes ValueData(const HiveDocument& document, const ValueLine& value) {
    TextReader in(document.bytes, value.data, value.line.end);
    std::uint32_t type = 0;
    Bytes data;
    ReadValueData(in, &type, &data);
    return data;
}

}  // namespace lumivarden::host
