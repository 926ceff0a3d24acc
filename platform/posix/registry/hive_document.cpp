#include "hive_document.h"

#include <algorithm>

#include "value_data.h"

namespace lumivarden::host {
namespace {

// Where a key sits in the key table: its parent's number and its own name's
// hash, so that a path is found one step at a time, each step costing the
// length of its own name.
std::uint32_t KeyHash(std::uint32_t parent, std::uint64_t nameHash) {
    return static_cast<std::uint32_t>(MixHash(nameHash ^ (parent * 0x9E3779B97F4A7C15ull)));
}

bool SameKeyName(const Text& text, Span name, TextView other) {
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

}  // namespace

void ForgetIndex(HiveDocument& document) {
    document.indexed = false;
    document.lineBreak = u"\r\n";
    // Cleared, not assigned: a deque gives back all but one block as it
    // clears, and no deque assignment is built into the program.
    document.keys.clear();
    document.sections.clear();
    HashTable().swap(document.keyTable);
    document.lastFoundKey = NoEntry;
}

void MakeEmptyHive(HiveDocument& document) {
    constexpr TextView Empty = u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n";
    document.text.assign(Empty.begin(), Empty.end());
    IndexBuilder(document, u"\r\n").Finish();
}

IndexBuilder::IndexBuilder(HiveDocument& document, TextView lineBreak) : doc_(document) {
    ForgetIndex(doc_);
    doc_.lineBreak = lineBreak;
    doc_.keys.push_back(KeyEntry{});  // the root
}

SectionPath IndexBuilder::OpenSection(const Line& line, std::uint32_t* nul) {
    const Span name = line.name;
    // The steps this name shares with the last section's path are known
    // without a look-up.
    const std::uint32_t same = std::min(line.sameAsLastSection, name.end - name.begin);
    std::size_t shared = path_.size();
    for (; shared > 0; --shared) {
        const std::uint32_t end = path_[shared - 1].end;
        if (end <= same && (name.begin + end == name.end || doc_.text[name.begin + end] == u'\\')) {
            break;
        }
    }
    std::uint32_t at = 0;
    if (shared == 0) {
        TextReader root(doc_.text, name.begin, name.end);
        if (!TakeSectionRoot(root)) {
            LeaveSection();
            path_.clear();
            return NoKeyAt(doc_.text, name.begin, name.end, nul);
        }
        path_.assign(1, Step{root.Pos() - name.begin, 0});
        at = root.Pos();
    } else {
        path_.resize(shared);
        at = name.begin + path_.back().end;
    }
    const SectionPath steps = ReadSectionSteps(
        doc_.text, at, name.end, path_.size() - 1,
        [&](Span step, std::uint64_t hash) {
            path_.push_back(Step{step.end - name.begin, AddIndexKey(path_.back().key, step, hash)});
        },
        nul);
    if (steps != SectionPath::Key) {
        LeaveSection();
        path_.clear();
        return steps;
    }
    key_ = path_.back().key;
    AddSection(key_, line.text.end);
    return steps;
}

void IndexBuilder::LeaveSection() {
    section_ = nullptr;
    key_ = NoEntry;
}

// The parent's child that the text names, added if it is not there.
std::uint32_t IndexBuilder::AddIndexKey(std::uint32_t parent, Span name, std::uint64_t nameHash) {
    const TextView spelled(doc_.text.data() + name.begin, name.end - name.begin);
    const std::uint32_t hash = KeyHash(parent, nameHash);
    doc_.keyTable.MakeRoom(keys_, doc_.keys);
    const std::uint32_t key = doc_.keyTable.FindOrAdd(hash, keys_, IsChild(doc_, parent, spelled));
    if (key == keys_) {
        doc_.keys.push_back(KeyEntry{parent, name, hash});
        ++keys_;
    }
    return key;
}

// A section of the key whose value lines start at `begin`.
void IndexBuilder::AddSection(std::uint32_t key, std::uint32_t begin) {
    const auto index = static_cast<std::uint32_t>(doc_.sections.size());
    doc_.sections.push_back(Section{Span{begin, begin}});
    KeyEntry& entry = doc_.keys[key];
    if (entry.lastSection == NoEntry) {
        entry.firstSection = index;
    } else {
        doc_.sections[entry.lastSection].next = index;
    }
    entry.lastSection = index;
    section_ = &doc_.sections.back();
}

std::uint32_t FindChild(const HiveDocument& document, std::uint32_t parent, TextView name) {
    return document.keyTable.Find(KeyHash(parent, NameHash(name)), IsChild(document, parent, name));
}

std::uint32_t FindKey(const HiveDocument& document, TextView path) {
    std::uint32_t key = 0;
    ForEachKeyStep(path, [&](TextView step) {
        key = FindChild(document, key, step);
        return key != NoEntry;
    });
    return key;
}

bool NameIs(const HiveDocument& document, const Line& value, TextView name) {
    return ValueNameIs(document.text, value.name, name);
}

const Line* FindValue(const HiveDocument& document, std::uint32_t key, TextView name) {
    Line& last = document.lastFound;
    if (!document.indexed || document.lastFoundKey != key || !NameIs(document, last, name)) {
        document.lastFoundKey = NoEntry;
        ForEachValueLine(document, key, [&](const Line& value) {
            if (!NameIs(document, value, name)) return;
            last = value;
            document.lastFoundKey = key;
        });
        if (document.lastFoundKey == NoEntry) return nullptr;
    }
    return &last;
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

std::size_t DecodeValueData(const HiveDocument& document, const Line& value, std::uint8_t* out,
                            std::size_t room) {
    // Read as far as when the file was indexed: a dword with no digits is 0
    // only where a comment follows.
    TextReader in(document.text, value.data.begin, value.text.end);
    std::uint32_t type = 0;
    DataSink sink{out, room};
    ReadValueData(in, &type, &sink);
    return sink.size;
}

}  // namespace lumivarden::host
