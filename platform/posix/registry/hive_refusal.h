// The rules by which the store refuses a file: what the import's reading of
// it would make of a line the store could not keep without changing what an
// import of the file does. Each reason is listed here, once.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HIVE_REFUSAL_H
#define LUMIVARDEN_POSIX_REGISTRY_HIVE_REFUSAL_H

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

// Reads the whole file as the platform's import reads it, line by line, and
// indexes what it sets in HKEY_CURRENT_USER; the lines it skips are passed
// and kept. False, saying why when asked, only when the file is no registry
// file of version 5 (or 4) in UTF-16, or holds a line that the store could
// not keep without changing what an import of the file does: a NUL, a
// continuation that the file's end cuts off, or a skipped line or a deletion
// that touches what lines above it give, or the program's own key.
bool IndexHive(HiveDocument& document, Refusal* refusal = nullptr);

// The same for a file of `bytes` bytes, its text the units they hold: one of
// an odd number of bytes is no UTF-16, refused before it is read.
bool IndexHiveFile(HiveDocument& document, std::size_t bytes, Refusal* refusal = nullptr);

}  // namespace lumivarden::host

#endif
