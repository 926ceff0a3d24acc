#include "hive_document.h"

#include <algorithm>
#include <cstring>

namespace lumivarden::host {
namespace {

// The import reads a version 4 file in UTF-16 as it reads version 5.
constexpr TextView Headers[] = {u"Windows Registry Editor Version 5.00", u"REGEDIT4"};
// The import takes the root's short name too.
constexpr TextView RootNames[] = {u"HKEY_CURRENT_USER", u"HKCU"};
// The program's own key. Its lines must say one thing to every reader: a
// line the import skips, or a deletion, there or of it is refused.
constexpr TextView OwnKeyPath = u"Software\\Lumivarden";

constexpr const char* NulReason =
    "a NUL: the import drops what follows it, and what is added to the file";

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

// Whether the key is the parent's child of that name.
auto IsChild(const HiveDocument& document, std::uint32_t parent, TextView name) {
    return [&document, parent, name](std::uint32_t number) {
        const KeyEntry& key = document.keys[number];
        return key.parent == parent && SameKeyName(document.text, key.name, name);
    };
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

// HKEY_CURRENT_USER or HKCU, in any case.
bool TakeRoot(TextReader& in) {
    return TakeFolded(in, RootNames[0]) || TakeFolded(in, RootNames[1]);
}

class Indexer {
  public:
    explicit Indexer(HiveDocument& document) : doc_(document) {}

    const Refusal& refusal() const { return refusal_; }

    bool Run() {
        const Units& text = doc_.text;
        if (text.empty()) return Refuse(0, "empty: no header, not a registry file");
        if (text[0] != 0xFEFF) {
            return Refuse(0,
                          "no UTF-16 byte-order mark: the file must be UTF-16LE, as the "
                          "registry editor writes it (is it UTF-8 or 8-bit text?)");
        }
        if (text.size() >= NoEntry) return Refuse(0, "too large: over 4 Gi code units");
        TextReader in(text, 1, static_cast<std::uint32_t>(text.size()));
        in.SkipBlanks();  // as the import allows
        if ((!in.Take(Headers[0]) && !in.Take(Headers[1])) || !in.AtLineEnd()) {
            return Refuse(1,
                          "the first line is not \"Windows Registry Editor Version 5.00\" (or "
                          "\"REGEDIT4\")");
        }
        const std::uint32_t headerEnd = in.Pos();
        in.TakeLineBreak();
        doc_.lineBreak = LineBreakOf(TextView(text.data() + headerEnd, in.Pos() - headerEnd));

        doc_.keys.push_back(KeyEntry{});  // the root
        while (!in.AtEnd()) {
            const std::uint32_t lineStart = in.Pos();
            in.SkipBlanks();
            if (in.AtLineEnd()) {
                in.TakeLineBreak();
                continue;
            }
            const char16_t first = in.Peek();
            if (first == u'"' || first == u'@') {
                in.Seek(lineStart);
                ValueLine value;
                const ValueLineKind kind = ReadValueLine(in, &value);
                if (kind == ValueLineKind::Value && section_ != nullptr) {
                    section_->lines.end = value.line.end;
                } else if (!PassValueLine(lineStart, kind, value)) {
                    return false;
                }
            } else if (first == u'[') {
                if (!ReadSectionLine(in, lineStart)) return false;
            } else if (!in.TakeRestOfLine()) {  // a comment, or any line the import skips
                return Refuse(in.Pos(), NulReason);
            }
        }
        if (!CheckPassedLines()) return false;
        doc_.indexed = true;
        return true;
    }

  private:
    // A line that starts a value and is not set in this branch: the lines the
    // import skips, deletions, and values of keys elsewhere. Kept, unless
    // they touch the program's own key or what lines above them give, which
    // is checked once the file is read.
    bool PassValueLine(std::uint32_t lineStart, ValueLineKind kind, const ValueLine& value) {
        if (kind == ValueLineKind::CutOff) {
            return Refuse(lineStart,
                          "a continuation cut off by the file's end: the import would read the "
                          "next line added, the program's own key among them, as more of it");
        }
        if (!NoNul(value.line.begin, value.line.end)) return false;
        if (section_ == nullptr) return true;  // no key of this branch takes it
        section_->lines.end = value.line.end;
        if (firstPassed_.size() <= key_) firstPassed_.resize(keys_);
        if (firstPassed_[key_].at == NoEntry) {
            firstPassed_[key_] = PassedLine{lineStart, kind == ValueLineKind::Deletion};
        }
        if (value.named) AddPassedName(value.name);
        return true;
    }

    std::uint32_t PassedNameHash(std::uint32_t key, Span name) const {
        return static_cast<std::uint32_t>(MixHash(ValueNameHash(doc_.text, name) ^ key));
    }

    auto IsPassedName(std::uint32_t key, Span name) const {
        return [this, key, name](std::uint32_t number) {
            const PassedName& other = passedNameList_[number];
            return other.key == key && SameValueName(doc_.text, other.name, name);
        };
    }

    // The name, once for each key, however many lines name it: memory grows
    // with the names passed lines give, not with the lines.
    void AddPassedName(Span name) {
        const std::uint32_t hash = PassedNameHash(key_, name);
        const auto count = static_cast<std::uint32_t>(passedNameList_.size());
        passedNames_.MakeRoom(count, [&](std::uint32_t n) { return passedNameList_[n].hash; });
        if (passedNames_.FindOrAdd(hash, count, IsPassedName(key_, name)) == count) {
            passedNameList_.push_back(PassedName{key_, name, hash});
        }
    }

    // Whether a passed line is in the program's own key, or names a value
    // that a line above it gives. Each key with passed lines has its lines
    // read once more, in file order, so that time stays linear in the file.
    bool CheckPassedLines() {
        const std::uint32_t own = FindKey(doc_, OwnKeyPath);
        if (own < firstPassed_.size() && firstPassed_[own].at != NoEntry) {
            return Refuse(firstPassed_[own].at,
                          firstPassed_[own].deletion
                              ? "a value deletion in the program's own key"
                              : "a line the import skips, in the program's own key");
        }
        PassedLine first;  // the first that names a value given above it
        for (std::uint32_t key = 0; key < firstPassed_.size(); ++key) {
            if (firstPassed_[key].at == NoEntry) continue;
            ForEachLineStartingAValue(doc_, key, [&](ValueLineKind kind, const ValueLine& line) {
                if (!line.named) return true;
                const std::uint32_t number =
                    passedNames_.Find(PassedNameHash(key, line.name), IsPassedName(key, line.name));
                if (number == NoEntry) return true;
                bool& given = passedNameList_[number].givenAbove;
                if (kind == ValueLineKind::Value) {
                    given = true;
                    return true;
                }
                if (!given) return true;
                if (line.line.begin < first.at) {
                    first = PassedLine{line.line.begin, kind == ValueLineKind::Deletion};
                }
                return false;  // the key's first such line
            });
        }
        if (first.at == NoEntry) return true;
        return Refuse(first.at, first.deletion
                                    ? "a deletion of a value given above it"
                                    : "a line the import skips, naming a value given above it");
    }

    // "[HKEY_CURRENT_USER\a\b]": the name runs to the line's last ']', and what
    // follows it is ignored, as the import does. Empty components (a doubled or
    // trailing backslash) name nothing. A line with a blank after '[', or with
    // no ']', is no section to the import, which keeps the key before it; one
    // that names no key of this branch, or a deletion "[-...]", leaves no key
    // to the lines after it.
    bool ReadSectionLine(TextReader& in, std::uint32_t lineStart) {
        in.Advance();
        const std::uint32_t begin = in.Pos();
        // What this name spells as the last section's did holds no line break.
        const std::uint32_t same = SameUnitsAsLastName(begin, in.End());
        in.Seek(begin + same);
        in.SkipToLineEnd();
        const std::uint32_t lineEnd = in.Pos();
        std::uint32_t close = lineEnd;
        while (close != begin && in.UnitAt(close - 1) != u']') --close;
        if (close == begin || in.UnitAt(begin) == u' ' || in.UnitAt(begin) == u'\t') {
            return PassLine(in, lineStart, lineEnd);  // no section
        }
        --close;
        // What follows the name is ignored, as the import does.
        if (!NoNul(close + 1, lineEnd)) return false;
        if (in.UnitAt(begin) == u'-') {
            LeaveKey();
            return PassLine(in, lineStart, lineEnd) && DeleteKey(lineStart, begin + 1, close);
        }
        std::uint32_t key = NoEntry;
        if (!OpenKey(begin, close, same, &key)) return false;
        if (key == NoEntry) {
            LeaveKey();
            return PassLine(in, lineStart, lineEnd);
        }
        in.Seek(lineEnd);
        in.TakeLineBreak();
        key_ = key;
        section_ = AddSection(key, in.Pos());
        return true;
    }

    // The section's key, added with its ancestors; NoEntry when it names no
    // key of this branch that the platform can hold. False only on a NUL.
    bool OpenKey(std::uint32_t begin, std::uint32_t close, std::uint32_t same, std::uint32_t* key) {
        const Units& text = doc_.text;
        TextReader name(text, begin, close);
        const std::size_t shared = SharedSteps(begin, close, std::min(same, close - begin));
        if (shared == 0) {
            if (!TakeRoot(name)) {
                return NoKey();  // another root, or none
            }
            path_.assign(1, Step{name.Pos() - begin, 0});
        } else {
            path_.resize(shared);
            name.Seek(begin + path_.back().end);
        }
        // After the root, a backslash and a name: two make a path the
        // platform refuses.
        if (path_.size() == 1 && !name.AtEnd() && (!name.Take(u'\\') || name.Take(u'\\'))) {
            return NoKey();
        }
        // Every name is checked before any key is added: a name longer, or a
        // key deeper, than the platform holds is not created at all.
        std::size_t depth = path_.size() - 1;
        for (std::uint32_t at = name.Pos(); at != close;) {
            const std::uint32_t first = at;
            for (; at != close && text[at] != u'\\'; ++at) {
                if (text[at] == 0) return Refuse(at, NulReason);
            }
            if (at - first > MaxKeyNameLength) return NoKey();
            if (at != first && ++depth > MaxKeyDepth) return NoKey();
            if (at != close) ++at;
        }
        const std::uint64_t start = NameHashStart();
        for (std::uint32_t at = name.Pos(); at != close;) {
            if (text[at] == u'\\') {
                ++at;
                continue;
            }
            const std::uint32_t first = at;
            std::uint64_t hash = start;
            for (; at != close && text[at] != u'\\'; ++at) hash = NameHashStep(hash, text[at]);
            path_.push_back(Step{at - begin, AddKey(path_.back().key, Span{first, at}, hash)});
        }
        previous_ = Span{begin, close};
        *key = path_.back().key;
        return true;
    }

    // A section naming no key here, which the caller passes; the next
    // section's name is read afresh.
    bool NoKey() {
        path_.clear();
        previous_ = Span{};
        return true;
    }

    void LeaveKey() {
        section_ = nullptr;
        key_ = NoEntry;
    }

    // "[-HKEY_CURRENT_USER\a\b]", the name in [begin, close), found free of
    // NULs: the import deletes the key and all below it. Kept when nothing
    // above gives it.
    bool DeleteKey(std::uint32_t lineStart, std::uint32_t begin, std::uint32_t close) {
        const Units& text = doc_.text;
        TextReader name(text, begin, close);
        // The root alone, or a path the platform refuses, deletes nothing.
        if (!TakeRoot(name)) return true;
        if (!name.Take(u'\\') || name.AtEnd() || name.Peek() == u'\\') return true;
        std::uint32_t key = 0;
        bool named = false;
        // Where the program's own path goes on while this one follows it.
        std::size_t own = 0;
        for (std::uint32_t at = name.Pos(); at != close;) {
            const std::uint32_t first = at;
            while (at != close && text[at] != u'\\') ++at;
            if (at != first) {
                const TextView step(text.data() + first, at - first);
                named = true;
                if (own < OwnKeyPath.size()) {
                    const std::size_t end =
                        std::min(OwnKeyPath.find(u'\\', own), OwnKeyPath.size());
                    own = NamesEqual(step, OwnKeyPath.substr(own, end - own)) ? end + 1
                                                                              : TextView::npos;
                } else {
                    own = TextView::npos;  // below it
                }
                if (key != NoEntry) key = FindChild(doc_, key, step);
            }
            if (at != close) ++at;
        }
        if (!named) return true;
        if (own != TextView::npos) {
            return Refuse(lineStart, "a deletion of the program's own key, or of a key above it");
        }
        if (key != NoEntry) {
            return Refuse(lineStart, "a deletion of a key given above it");
        }
        return true;
    }

    // A line the import passes over, kept as it is; its line break is taken.
    bool PassLine(TextReader& in, std::uint32_t lineStart, std::uint32_t lineEnd) {
        if (!NoNul(lineStart, lineEnd)) return false;
        in.Seek(lineEnd);
        in.TakeLineBreak();
        return true;
    }

    bool Refuse(std::uint32_t at, const char* reason) {
        refusal_ = Refusal{at, reason};
        return false;
    }

    // False, refusing the file, when [begin, end) holds a NUL.
    __attribute__((noinline)) bool NoNul(std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t at = begin; at != end; ++at) {
            if (doc_.text[at] == 0) return Refuse(at, NulReason);
        }
        return true;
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
        doc_.keyTable.MakeRoom(keys_, [&](std::uint32_t key) { return doc_.keys[key].hash; });
        const std::uint32_t key =
            doc_.keyTable.FindOrAdd(hash, keys_, IsChild(doc_, parent, spelled));
        if (key == keys_) {
            doc_.keys.push_back(KeyEntry{parent, name, hash});
            ++keys_;
        }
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
    // The key that value lines go to, and its last section; none after a
    // section that names no key of this branch.
    Section* section_ = nullptr;
    std::uint32_t key_ = NoEntry;
    // The first deletion or skipped line of each key (NoEntry for a key
    // with none), and each name such lines give, once a key.
    struct PassedLine {
        std::uint32_t at = NoEntry;
        bool deletion = false;
    };
    std::vector<PassedLine> firstPassed_;
    struct PassedName {
        std::uint32_t key;
        Span name;
        std::uint32_t hash;
        bool givenAbove = false;  // by a value line, as the key's lines are read again
    };
    std::deque<PassedName> passedNameList_;
    HashTable passedNames_;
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
    document.keyTable = HashTable();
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
    return document.keyTable.Find(KeyHash(parent, NameHash(name)), IsChild(document, parent, name));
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
    // Read as far as when the file was indexed: a dword with no digits is 0
    // only where a comment follows.
    TextReader in(document.text, value.data.begin, value.line.end);
    std::uint32_t type = 0;
    DataSink sink{out, room};
    ReadValueData(in, &type, &sink);
    return sink.size;
}

}  // namespace lumivarden::host
