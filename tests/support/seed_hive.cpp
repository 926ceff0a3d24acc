/*
 * Builds registry hives in memory with predictable contents for tests. SeedHive adds a root value,
 * then the vendor keys with values cycling through a fixed list of shapes, and last the lamp's own
 * key. All random data comes from one generator, so the order of the draws is part of the result:
 * adding or moving one changes the data after it. WithoutEnabled strips the lamp's value so that
 * the rest can be compared.
 */
#include "seed_hive.h"

#include <random>
#include <string>

#include "hive_file.h"
#include "winapi.h"

namespace testing_support {
namespace {

using namespace std::literals;

using lumivarden::host::Text;

Bytes Utf16(const Text& text, bool withNul) {
    return Utf16Bytes(text, withNul);
}

Text Number(int n) {
    Text text;
    for (char c : std::to_string(n)) text.push_back(static_cast<char16_t>(c));
    return text;
}

}  // namespace

testing_support::Hive SeedHive(int keys, int valuesPerKey, std::uint32_t seed) {
    std::mt19937 random(seed);
    auto randomBytes = [&](std::size_t size) {
        Bytes bytes(size);
        // Each byte is the low 8 bits of one draw, so a block of n bytes advances the generator n
        // times.
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        return bytes;
    };
    const Text names[] = {u"Value",         u"quote\"d", u"back\\slash",
                          u"\u00c9t\u00e9", u"\u4e2d",   u"sp ace"};

    testing_support::Hive hive;
    // Relies on a new hive already holding a key at index 0.
    hive.keys[0].values.push_back({u"", REG_SZ, Utf16(u"root default", true)});
    for (int k = 0; k < keys; ++k) {
        bool created = false;
        // Vendors are shared and App keys are not: k = 1 and k = 8 both lie under Vendor1, as App1
        // and App8.
        HiveKey& key = testing_support::CreateKey(
            hive, u"Software\\Vendor" + Number(k % 7) + u"\\App" + Number(k), &created);
        for (int v = 0; v < valuesPerKey; ++v) {
            // Appending v keeps names distinct within a key although the six stems repeat: v = 0
            // gives "Value0" and v = 6 gives "Value6".
            const Text name = names[v % 6] + Number(v);
            // The shapes repeat every 12 values, so a key needs at least 12 values to contain each
            // of them.
            switch (v % 12) {
                case 0:
                    key.values.push_back({name, REG_SZ, Utf16(u"text " + Number(k), true)});
                    break;
                case 1:
                    key.values.push_back({name, REG_SZ, Utf16(u"no nul", false)});
                    break;
                case 2:
                    // The s suffix keeps the NUL inside the text; a plain literal would be taken
                    // as ending after "a".
                    key.values.push_back({name, REG_SZ, Utf16(u"a\0b"s, true)});
                    break;
                case 3:
                    // The size is 3, 5, 7, 9 or 11 bytes, so the last UTF-16 unit is always cut in
                    // half.
                    key.values.push_back({name, REG_SZ, randomBytes(3 + 2 * (random() % 5))});
                    break;
                case 4:
                    key.values.push_back({name, REG_DWORD, randomBytes(4)});
                    break;
                case 5:
                    // Zero to three bytes, always fewer than the four a DWORD has.
                    key.values.push_back({name, REG_DWORD, randomBytes(random() % 4)});
                    break;
                case 6:
                    key.values.push_back({name, REG_QWORD, randomBytes(8)});
                    break;
                case 7:
                    key.values.push_back({name, REG_BINARY, randomBytes(random() % 300)});
                    break;
                case 8:
                    key.values.push_back({name, REG_BINARY, {}});
                    break;
                case 9:
                    key.values.push_back({name, REG_MULTI_SZ, Utf16(u"a\0bc\0"s, true)});
                    break;
                case 10:
                    key.values.push_back({name, REG_EXPAND_SZ, Utf16(u"%PATH%;x", true)});
                    break;
                default:
                    // The high bit keeps these types away from the standard REG_ numbers: v = 11
                    // gives 0x8000000B.
                    key.values.push_back({name, 0x80000000u + static_cast<std::uint32_t>(v),
                                          randomBytes(random() % 9)});
                    break;
            }
        }
    }
    bool created = false;
    HiveKey& own = testing_support::CreateKey(hive, u"Software\\Lumivarden", &created);
    own.values.push_back({u"Enabled", REG_SZ, Utf16(u"2", true)});
    own.values.push_back({u"Neighbour", REG_DWORD, {7, 0, 0, 0}});
    return hive;
}

// The hive is taken by value, so the caller's own stays as it was. Without the lamp's key the copy
// is returned unchanged, and no key is created.
testing_support::Hive WithoutEnabled(testing_support::Hive hive) {
    if (HiveKey* own = testing_support::FindKey(hive, u"Software\\Lumivarden")) {
        testing_support::DeleteValue(*own, u"Enabled");
    }
    return hive;
}

}  // namespace testing_support
