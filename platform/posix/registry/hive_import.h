// The one reading pass: a hive file read as the platform's import reads it,
// each line (hive_grammar.h) handed to its kind's handler, which indexes what
// it sets in HKEY_CURRENT_USER; and every rule by which the store takes the
// file or refuses it, those on the whole file too, each reason listed once.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_IMPORT_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_IMPORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "hive_document.h"

namespace lumivarden::host {

// Each says its text in RefusalText.
enum class RefusalReason : std::uint8_t {
    Empty,
    NoByteOrderMark,
    OddSize,
    TooLarge,
    NoHeader,
    Nul,
    CutOff,
    SkippedInOwnKey,
    ValueDeletionInOwnKey,
    OwnKeyDeleted,
    KeyDeletedAfterGiven,
    ValueDeletedAfterGiven,
    SkippedAfterGiven,
};

// Why a file was refused: the code unit where, and what was found there.
struct Refusal {
    std::uint32_t at = 0;
    RefusalReason reason = RefusalReason::Empty;
};

// What the reason says to the user.
const char* RefusalText(RefusalReason reason);

// The largest hive file the store takes: what the index can address (4 Gi
// code units), and on a 32-bit host a quarter of its address space, so that
// no size taken from the file overflows there; even, as UTF-16 is.
constexpr std::uint64_t MaxHiveBytes =
    std::min<std::uint64_t>(2 * std::uint64_t{NoEntry - 1}, SIZE_MAX / 4) & ~std::uint64_t{1};

// What a file's size already refuses, and its first unit (in the host's
// order) where it was read: a file too large, of an odd size, empty or
// without the byte-order mark. False, saying why, when the file is not to be
// read further.
bool MayReadHiveFile(std::uint64_t bytes, const char16_t* first, Refusal* refusal = nullptr);

// Reads the whole file as the platform's import reads it, line by line, and
// indexes what it sets in HKEY_CURRENT_USER; the lines it skips are passed
// and kept. False, saying why when asked, only when the file is no registry
// file of version 5 (or 4) in UTF-16, or holds a line that the store could
// not keep without changing what an import of the file does: a NUL, a
// continuation that the file's end cuts off, or a skipped line or a deletion
// that touches what lines above it give, or the program's own key.
bool IndexHive(HiveDocument& document, Refusal* refusal = nullptr);

// The same for a file of `bytes` bytes, its text the units they hold (an odd
// last byte in a unit of its own).
bool IndexHiveFile(HiveDocument& document, std::size_t bytes, Refusal* refusal = nullptr);

}  // namespace lumivarden::host

#endif
