// Key and value names as the registry compares them, and the platform's limits
// on them ("Registry element size limits" in the platform's documentation).
#ifndef LUMIVARDEN_POSIX_REGISTRY_NAMES_H
#define LUMIVARDEN_POSIX_REGISTRY_NAMES_H

#include <cstddef>
#include <cstdint>

#include "registry_types.h"
#include "winapi.h"

namespace lumivarden::host {

// Characters in one key name (one component of a path).
constexpr std::size_t MaxKeyNameLength = 255;
// Characters in a value name.
constexpr std::size_t MaxValueNameLength = 16383;
// Levels of keys below HKEY_CURRENT_USER.
constexpr std::size_t MaxKeyDepth = 512;

// The letter that stands for the code unit's case pair: its upper case, when
// it is the lower case of a pair (case_table.inc), else the unit itself.
char16_t FoldCaseBeyondAscii(char16_t c);
inline char16_t AsciiUpper(char16_t c) {
    return static_cast<char16_t>(c - u'a') < 26 ? static_cast<char16_t>(c - 0x20) : c;
}
inline char16_t FoldCase(char16_t c) {
    return c < 0x80 ? AsciiUpper(c) : FoldCaseBeyondAscii(c);
}

inline bool SameLetter(char16_t a, char16_t b) {
    return a == b || FoldCase(a) == FoldCase(b);
}

bool NamesEqual(TextView a, TextView b);

// A name's hash, the same for names that fold alike: FNV-1a over the folded
// units, from a start that is random per process, so that no file can be
// written to make names collide.
std::uint64_t NameHashStart();
// FoldCase spelled out, as the indexer hashes every unit of every key name.
LUMIVARDEN_STEP std::uint64_t NameHashStep(std::uint64_t hash, char16_t c) {
    return (hash ^ (c < 0x80 ? AsciiUpper(c) : FoldCaseBeyondAscii(c))) * 1099511628211ull;
}
std::uint64_t NameHash(TextView name);

// Spreads the bits of a combined hash, so that tables may use its low bits.
inline std::uint64_t MixHash(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The path grammar of the registry functions, which differs from a section
// line's (hive_grammar.h, ReadSectionSteps):
// - a subkey starts below the key it is given with: a leading backslash is
//   refused;
// - empty steps (doubled or trailing backslashes) name nothing;
// - a step longer than a key name may be, a path deeper than MaxKeyDepth, a
//   line break or a NUL makes the call fail.
// The path below the root that `sub` names below `base` (itself such a path),
// its empty steps dropped: ERROR_SUCCESS, ERROR_BAD_PATHNAME for a leading
// backslash, ERROR_INVALID_PARAMETER for a path the platform refuses.
LONG JoinKeyPath(TextView base, TextView sub, Text* path);

// Calls visit(TextView step) for each step of a path, empty ones aside, in
// order, while it returns true.
template <class Visit>
void ForEachKeyStep(TextView path, Visit visit) {
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(u'\\', start);
        if (end == TextView::npos) end = path.size();
        if (end > start && !visit(path.substr(start, end - start))) return;
        start = end + 1;
    }
}

// No longer than a value name may be. A line break in it is written as the
// import reads it, \r or \n.
bool IsValidValueName(TextView name);

}  // namespace lumivarden::host

#endif
