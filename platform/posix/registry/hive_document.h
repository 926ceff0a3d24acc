// The hive file as it is, with an index over its text: each key, found by its
// parent and its folded name, with the places of its sections. A key's values
// are read from its own lines when asked for, and an edit (hive_edit.h)
// rewrites only the lines it concerns, so every other byte stays as it was.
// The index is built from the file's lines (hive_grammar.h) by IndexHive
// (hive_import.h), which also decides whether the store takes the file.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_DOCUMENT_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_DOCUMENT_H

#include <cstdint>
#include <deque>
#include <vector>

#include "hash_table.h"
#include "hive_grammar.h"

namespace lumivarden::host {

struct KeyEntry {
    std::uint32_t parent = NoEntry;  // NoEntry for the root
    Span name;                       // the last step, as a section line spells it
    std::uint32_t hash = 0;          // of the parent and the folded name
    // The key's sections in file order; NoEntry while no section names the
    // key (it is there only as the parent of others).
    std::uint32_t firstSection = NoEntry;
    std::uint32_t lastSection = NoEntry;
};

struct Section {
    // From the line after the section's own to past its last line that
    // starts a value (set, deleted or skipped by the import), which is where
    // a new value of the key goes: below any line that names it.
    Span lines;
    std::uint32_t next = NoEntry;  // the key's next section
};

struct HiveDocument {
    Text text;  // read and written as UTF-16LE, whatever the host's byte order
    // The header line's line break, which new lines take; CRLF when it has
    // none. Valid while `indexed`; it never points into `text`.
    TextView lineBreak = u"\r\n";

    // Valid only while `indexed`; an edit clears it. Deques, so that growing
    // them never holds two copies.
    bool indexed = false;
    std::deque<KeyEntry> keys;  // the root first, each parent before its children
    std::deque<Section> sections;
    HashTable keyTable;  // each key by its parent and folded name
    // The key and line of the last value found: a launch asks for one value
    // three times on one reading of the file, and each look would read all
    // of the key's lines again. Trusted only while `indexed`; ForgetIndex
    // clears it.
    mutable std::uint32_t lastFoundKey = NoEntry;
    mutable Line lastFound;
};

// Makes the document a hive with no keys and no values, indexed.
void MakeEmptyHive(HiveDocument& document);

// Drops the index, keeping the text.
void ForgetIndex(HiveDocument& document);

// Builds a document's index from its lines, given in file order.
class IndexBuilder {
  public:
    // The old index is forgotten; the root is there.
    IndexBuilder(HiveDocument& document, TextView lineBreak);

    // A Section line: the key it names, added with its ancestors, becomes the
    // one later value lines go to. NoKey leaves none; Nul sets *nul.
    SectionPath OpenSection(const Line& line, std::uint32_t* nul);
    // After a key deletion no key takes value lines.
    void LeaveSection();
    // The key value lines go to, or NoEntry.
    std::uint32_t CurrentKey() const { return key_; }
    // A line that starts a value, in the current key's section: the section
    // reaches past it.
    void Extend(const Line& line) { section_->lines.end = line.text.end; }
    // The index is complete.
    void Finish() { doc_.indexed = true; }

  private:
    std::uint32_t AddIndexKey(std::uint32_t parent, Span name, std::uint64_t nameHash);
    void AddSection(std::uint32_t key, std::uint32_t begin);

    HiveDocument& doc_;
    // The last Section line's path, while it named a key: where each step's
    // name ends, counted from the start of the name, and the key it names.
    struct Step {
        std::uint32_t end;
        std::uint32_t key;
    };
    std::vector<Step> path_;
    std::uint32_t key_ = NoEntry;
    Section* section_ = nullptr;  // the key's last, where its value lines go
    // doc_.keys.size(), counted here: a deque works its size out, and this
    // is asked for at each step of every section's path.
    std::uint32_t keys_ = 1;
};

// NoEntry when the key (a path JoinKeyPath made) is not there.
std::uint32_t FindKey(const HiveDocument& document, TextView path);

// The key's child of that name, or NoEntry.
std::uint32_t FindChild(const HiveDocument& document, std::uint32_t parent, TextView name);

// Calls visit(const Line&) for each of the key's lines that start a value
// (Value, ValueDeletion or SkippedValue), in file order, while it returns true.
template <class Visit>
void ForEachLineStartingAValue(const HiveDocument& document, std::uint32_t key, Visit visit) {
    for (std::uint32_t each = document.keys[key].firstSection; each != NoEntry;
         each = document.sections[each].next) {
        const Span span = document.sections[each].lines;
        LineReader lines(document.text, span.begin, span.end);
        Line line;
        while (lines.Next(&line)) {
            if (line.kind != LineKind::Value && line.kind != LineKind::ValueDeletion &&
                line.kind != LineKind::SkippedValue) {
                continue;
            }
            if (!visit(static_cast<const Line&>(line))) return;
        }
    }
}

// Calls visit(const Line&) for each of the key's Value lines, in file order,
// a name given more than once included.
template <class Visit>
void ForEachValueLine(const HiveDocument& document, std::uint32_t key, Visit visit) {
    ForEachLineStartingAValue(document, key, [&](const Line& line) {
        if (line.kind == LineKind::Value) visit(line);
        return true;
    });
}

bool NameIs(const HiveDocument& document, const Line& value, TextView name);

// The line that counts for the name, the last that gives it; nullptr when
// none does. Valid until the next look or the document's next change.
const Line* FindValue(const HiveDocument& document, std::uint32_t key, TextView name);

// The path of a key with the spelling of the sections that name it.
Text KeyPathOf(const HiveDocument& document, std::uint32_t key);

// Decodes the value's data from its line into `out`, as far as `room` bytes
// go; its whole size. With no room it only counts.
std::size_t DecodeValueData(const HiveDocument& document, const Line& value, std::uint8_t* out,
                            std::size_t room);

}  // namespace lumivarden::host

#endif
