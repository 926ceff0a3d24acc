// The scans that take several code units at a time give what a loop over
// single units gives, wherever in the text the unit that stops them lies and
// whichever units look nearly like the ones they look for.
#include "unit_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using lumivarden::host::FindLineEnd;
using lumivarden::host::SameUnits;
using lumivarden::host::SkipHexTriplets;

std::vector<std::uint8_t> Encode(const std::u16string& text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return bytes;
}

bool IsHex(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Units that differ from what the scans look for in one bit or one byte.
const std::u16string NearMisses = {u'/',      u':',      u'@',      u'G',      u'`',      u'g',
                                   u'+',      u'-',      u' ',      u'\t',     u'\x10',   u'\x19',
                                   u'\x0C',   u'\x0E',   u'\x0B',   u'\x0130', u'\x2C00', u'\x0D00',
                                   u'\x0A00', u'\x012C', u'\x8030', u'\xFF61', u'\0'};

TEST(UnitScanTest, LineEndIsTheFirstBreakWhereverItLies) {
    for (const char16_t stop : {u'\r', u'\n'}) {
        for (std::uint32_t length = 0; length < 40; ++length) {
            for (std::uint32_t at = 0; at <= length; ++at) {
                std::u16string text(length, u'x');
                for (std::size_t i = 0; i < text.size(); ++i)
                    text[i] = NearMisses[i % NearMisses.size()];
                if (at < length) text[at] = stop;
                const auto bytes = Encode(text + u"\r");  // a break past the end is not seen
                for (std::uint32_t from = 0; from <= at && from < 3; ++from) {
                    EXPECT_EQ(FindLineEnd(bytes.data(), from, length), at)
                        << "length " << length << " break at " << at << " from " << from;
                }
            }
        }
    }
}

// Where a loop over whole "hh," would stop.
std::uint32_t PlainTripletsEnd(const std::u16string& text, std::uint32_t at, std::uint32_t end) {
    for (; end - at >= 3; at += 3) {
        if (!IsHex(text[at]) || !IsHex(text[at + 1]) || text[at + 2] != u',') break;
    }
    return at;
}

TEST(UnitScanTest, HexTripletsStopOnATripletsStartNeverPastAWrongUnit) {
    const std::u16string digits = u"0123456789abcdefABCDEF";
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round) {
        const std::uint32_t start = round % 3;
        const std::uint32_t triplets = random() % 14;
        std::u16string text(start, u',');
        for (std::uint32_t t = 0; t < triplets; ++t) {
            text += digits[random() % digits.size()];
            text += digits[random() % digits.size()];
            text += u',';
        }
        text += u"ab,cd";
        const auto end = static_cast<std::uint32_t>(text.size());
        // Most rounds, one unit made wrong: a near miss, or a comma and a digit swapped.
        if (round % 5 != 0) {
            const std::uint32_t at = start + random() % (end - start);
            text[at] = round % 7 == 0 ? (text[at] == u',' ? u'a' : u',')
                                      : NearMisses[random() % NearMisses.size()];
        }
        const auto bytes = Encode(text);
        const std::uint32_t plain = PlainTripletsEnd(text, start, end);
        const std::uint32_t fast = SkipHexTriplets(bytes.data(), start, end);
        SCOPED_TRACE(round);
        EXPECT_EQ((fast - start) % 3, 0u);
        EXPECT_GE(fast, start);
        EXPECT_LE(fast, plain);
#if defined(__SSE2__)
        // Eight units at a time, stopping short of the end by less than a read.
        EXPECT_GE(fast + 10, plain);
#endif
    }
}

TEST(UnitScanTest, SameUnitsCountsUpToTheFirstDifferenceOfEitherByte) {
    for (std::uint32_t length = 0; length < 24; ++length) {
        for (std::uint32_t differ = 0; differ <= length; ++differ) {
            for (const char16_t flip : {0x0001, 0x0100, 0x8000}) {
                std::u16string a(length, u'a');
                for (std::size_t i = 0; i < a.size(); ++i)
                    a[i] = static_cast<char16_t>(u'a' + i % 5);
                std::u16string b = a;
                if (differ < length) b[differ] = static_cast<char16_t>(b[differ] ^ flip);
                std::u16string text = u".";  // a and b, neither at the start
                text += a;
                text += b;
                const auto bytes = Encode(text);
                EXPECT_EQ(SameUnits(bytes.data(), 1, 1 + length, length), differ)
                    << "length " << length << " differ at " << differ;
            }
        }
    }
}

}  // namespace
