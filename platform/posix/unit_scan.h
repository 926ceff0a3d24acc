// Scanning UTF-16LE text eight code units at a time where the processor has
// SSE2, for the runs that make up most of a hive file: the rest of a line,
// and hex lists. Each gives the answer of the plain loop beside it, which is
// all that other processors run.
#ifndef LUMIVARDEN_POSIX_UNIT_SCAN_H
#define LUMIVARDEN_POSIX_UNIT_SCAN_H

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumivarden::host {

#if defined(__SSE2__)
namespace unit_scan {

inline __m128i Load(const std::uint8_t* units, std::uint32_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * std::size_t{at}));
}

// Two bits for each unit equal to `c`.
inline int Equal(__m128i units, char16_t c) {
    return _mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_set1_epi16(static_cast<short>(c))));
}

// Two bits for each unit whose value less `low` is at most `span`.
inline __m128i InRange(__m128i units, char16_t low, char16_t span) {
    const __m128i above =
        _mm_subs_epu16(_mm_sub_epi16(units, _mm_set1_epi16(static_cast<short>(low))),
                       _mm_set1_epi16(static_cast<short>(span)));
    return _mm_cmpeq_epi16(above, _mm_setzero_si128());
}

}  // namespace unit_scan
#endif

// The first CR or LF in [at, end), or end.
inline std::uint32_t FindLineEnd(const std::uint8_t* units, std::uint32_t at, std::uint32_t end) {
#if defined(__SSE2__)
    for (; end - at >= 8; at += 8) {
        const __m128i eight = unit_scan::Load(units, at);
        const int breaks = unit_scan::Equal(eight, u'\r') | unit_scan::Equal(eight, u'\n');
        if (breaks != 0) return at + static_cast<std::uint32_t>(__builtin_ctz(breaks) / 2);
    }
#endif
    for (; at != end; ++at) {
        const std::uint8_t* unit = units + 2 * std::size_t{at};
        if (unit[1] == 0 && (unit[0] == '\r' || unit[0] == '\n')) break;
    }
    return at;
}

// From the start of a "hh," (two hex digits, a comma), past as many of them
// as can be told eight units at a time: where a three-unit check is to go on.
inline std::uint32_t SkipHexTriplets(const std::uint8_t* units, std::uint32_t at,
                                     std::uint32_t end) {
#if defined(__SSE2__)
    // Which units of eight are commas, two bits each, as the eight start at
    // the first, second or third unit of a "hh,".
    constexpr int Commas[3] = {0x0C30, 0xC30C, 0x30C3};
    const std::uint32_t start = at;
    for (int phase = 0; end - at >= 8; at += 8, phase = phase == 0 ? 2 : phase - 1) {
        const __m128i eight = unit_scan::Load(units, at);
        const __m128i folded = _mm_or_si128(eight, _mm_set1_epi16(0x20));
        const int digits = _mm_movemask_epi8(
            _mm_or_si128(unit_scan::InRange(eight, u'0', 9), unit_scan::InRange(folded, u'a', 5)));
        const int commas = unit_scan::Equal(eight, u',');
        if (((digits & ~Commas[phase]) | (commas & Commas[phase])) != 0xFFFF) break;
    }
    return at - (at - start) % 3;
#else
    (void)units;
    (void)end;
    return at;
#endif
}

// How many units from `a` on are the same as from `b` on, up to `length`.
inline std::uint32_t SameUnits(const std::uint8_t* units, std::uint32_t a, std::uint32_t b,
                               std::uint32_t length) {
    std::uint32_t same = 0;
    // Eight bytes at a time while they agree, then unit by unit.
    while (length - same >= 4 && std::memcmp(units + 2 * std::size_t{a + same},
                                             units + 2 * std::size_t{b + same}, 8) == 0) {
        same += 4;
    }
    while (same < length && std::memcmp(units + 2 * std::size_t{a + same},
                                        units + 2 * std::size_t{b + same}, 2) == 0) {
        ++same;
    }
    return same;
}

}  // namespace lumivarden::host

#endif
