#include "names.h"

#include <sys/auxv.h>

#include <cstring>

namespace lumivarden::host {
namespace {

bool HasLineBreakOrNul(TextView text) {
    return text.find_first_of(TextView(u"\r\n\0", 3)) != TextView::npos;
}

// The kernel hands every process 16 random bytes.
std::uint64_t RandomHashStart() {
    std::uint64_t start = 14695981039346656037ull;  // FNV-1a's
    if (const void* random = reinterpret_cast<const void*>(getauxval(AT_RANDOM))) {
        std::uint64_t bytes = 0;
        std::memcpy(&bytes, random, sizeof bytes);
        start ^= bytes;
    }
    return start;
}

}  // namespace

char16_t FoldCaseBeyondAscii(char16_t c) {
    struct Run {
        char16_t first;
        char16_t last;
        std::uint8_t step;
        char16_t add;
    };
    static const Run Runs[] = {
#include "case_table.inc"
    };
    // The last run that starts at or before the unit.
    std::size_t low = 0;
    std::size_t high = sizeof Runs / sizeof Runs[0];
    while (high - low > 1) {
        const std::size_t middle = (low + high) / 2;
        (Runs[middle].first <= c ? low : high) = middle;
    }
    const Run& run = Runs[low];
    if (c < run.first || c > run.last || (c - run.first) % run.step != 0) return c;
    return static_cast<char16_t>(c + run.add);
}

bool NamesEqual(TextView a, TextView b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!SameLetter(a[i], b[i])) return false;
    }
    return true;
}

// Drawn before main, so that no call needs a guard (which would link the
// exception machinery) nor a 64-bit atomic (which needs libatomic on ARM
// cores before v6K).
const std::uint64_t HashStart = RandomHashStart();

std::uint64_t NameHashStart() {
    return HashStart;
}

std::uint64_t NameHash(TextView name) {
    std::uint64_t hash = NameHashStart();
    for (char16_t c : name) hash = NameHashStep(hash, c);
    return hash;
}

LONG JoinKeyPath(TextView base, TextView sub, Text* path) {
    if (!sub.empty() && sub.front() == u'\\') return ERROR_BAD_PATHNAME;
    if (HasLineBreakOrNul(sub)) return ERROR_INVALID_PARAMETER;
    *path = base;
    std::size_t depth = 0;
    ForEachKeyStep(base, [&](TextView) {
        ++depth;
        return true;
    });
    bool valid = true;
    ForEachKeyStep(sub, [&](TextView step) {
        valid = step.size() <= MaxKeyNameLength && ++depth <= MaxKeyDepth;
        if (!path->empty()) path->push_back(u'\\');
        path->append(step);
        return valid;
    });
    return valid ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

bool IsValidValueName(TextView name) {
    return name.size() <= MaxValueNameLength && name.find(u'\0') == TextView::npos;
}

}  // namespace lumivarden::host
