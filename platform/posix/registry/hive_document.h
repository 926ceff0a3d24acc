// The hive file as it is, with an index over its text: each key, found by its
// parent and its folded name, with the places of its sections. A key's values
// are read from its own lines when asked for, and an edit (hive_edit.h)
// rewrites only the lines it concerns, so every other byte stays as it was.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_DOCUMENT_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_DOCUMENT_H

#include <cstdint>
#include <deque>
#include <vector>

#include "hash_table.h"
#include "hive_reader.h"
#include "names.h"

namespace lumivarden::host {

struct KeyEntry {
    std::uint32_t parent = NoEntry;  // NoEntry for the root
    Span name;                       // the last component, as a section line spells it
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
    Units text;  // read and written as UTF-16LE, whatever the host's byte order
    // The header line's line break, which new lines take; CRLF when it has
    // none. Valid while `indexed`; it never points into `text`.
    TextView lineBreak = u"\r\n";

    // Valid only while `indexed`; an edit clears it. Deques, so that growing
    // them never holds two copies.
    bool indexed = false;
    std::deque<KeyEntry> keys;  // the root first, each parent before its children
    std::deque<Section> sections;
    HashTable keyTable;  // each key by its parent and folded name
};

// Makes the document a hive with no keys and no values, indexed.
void MakeEmptyHive(HiveDocument& document);

// Why a file was refused: the code unit where, and what was found there.
struct Refusal {
    std::uint32_t at = 0;
    const char* reason = "";
};

// Reads the whole file as the platform's import reads it, line by line, and
// indexes what it sets in HKEY_CURRENT_USER; the lines it skips are passed
// and kept. False, saying why when asked, only when the file is no registry
// file of version 5 (or 4) in UTF-16, or holds a line that the store could
// not keep without changing what an import of the file does: a NUL, a
// continuation that the file's end cuts off, or a skipped line or a deletion
// that touches what lines above it give, or the program's own key.
bool IndexHive(HiveDocument& document, Refusal* refusal = nullptr);

// The line, counted from 1, that holds the unit.
std::uint32_t LineOf(const Units& text, std::uint32_t at);

// NoEntry when the key (a valid path below the root) is not there.
std::uint32_t FindKey(const HiveDocument& document, TextView path);

// The key's child of that name, or NoEntry.
std::uint32_t FindChild(const HiveDocument& document, std::uint32_t parent, TextView name);

// Calls visit(ValueLineKind, const ValueLine&) for each of the key's lines
// that start a value, set, deleted or skipped, in file order, while it
// returns true.
template <class Visit>
void ForEachLineStartingAValue(const HiveDocument& document, std::uint32_t key, Visit visit) {
    for (std::uint32_t each = document.keys[key].firstSection; each != NoEntry;
         each = document.sections[each].next) {
        const Span span = document.sections[each].lines;
        TextReader in(document.text, span.begin, span.end);
        while (!in.AtEnd()) {
            const std::uint32_t lineStart = in.Pos();
            in.SkipBlanks();
            if (in.AtEnd() || (in.Peek() != u'"' && in.Peek() != u'@')) {
                in.SkipToLineEnd();  // blank, comment and other lines that set nothing
                in.TakeLineBreak();
                continue;
            }
            in.Seek(lineStart);
            ValueLine value;
            const ValueLineKind kind = ReadValueLine(in, &value);
            if (!visit(kind, static_cast<const ValueLine&>(value))) return;
        }
    }
}

// Calls visit(const ValueLine&) for each of the key's value lines, in file
// order, a name given more than once included. The lines the import skips
// among them are passed as it passes them.
template <class Visit>
void ForEachValueLine(const HiveDocument& document, std::uint32_t key, Visit visit) {
    ForEachLineStartingAValue(document, key, [&](ValueLineKind kind, const ValueLine& value) {
        if (kind == ValueLineKind::Value) visit(value);
        return true;
    });
}

bool NameIs(const HiveDocument& document, const ValueLine& value, TextView name);

// The line that counts for the name, the last that gives it; false when none does.
bool FindValue(const HiveDocument& document, std::uint32_t key, TextView name, ValueLine* found);

// The path of a key with the spelling of the sections that name it.
Text KeyPathOf(const HiveDocument& document, std::uint32_t key);

// Decodes the value's data from its line into `out`, as far as `room` bytes
// go; its whole size. With no room it only counts.
std::size_t DecodeValueData(const HiveDocument& document, const ValueLine& value, std::uint8_t* out,
                            std::size_t room);

}  // namespace lumivarden::host

#endif
