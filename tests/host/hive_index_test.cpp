// The index of a hive dense in keys: every key is found by its path in any
// case, under the spelling its section gave it, and no key that is not there.
#include <gtest/gtest.h>

#include <string>

#include "hive_import.h"
#include "hive_text.h"
#include "test_support.h"

namespace {

using namespace lumivarden::host;
using testing_support::HiveFileBytes;

// Each of the keys, and the child of every tenth, found by its path in any
// case under its section's spelling; no key past them.
void ExpectEveryKeyFound(const HiveDocument& document, int keys) {
    EXPECT_EQ(document.keys.size(), std::size_t{1} + keys + keys / 10);
    for (int i = 0; i < keys; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string name = u"k" + std::u16string(digits.begin(), digits.end());
        const std::uint32_t key = FindKey(document, name);
        ASSERT_NE(key, NoEntry) << i;
        EXPECT_EQ(KeyPathOf(document, key), u"K" + name.substr(1));
        EXPECT_EQ(FindKey(document, name + u"\\CHILD") != NoEntry, i % 10 == 0) << i;
    }
    const std::string past = std::to_string(keys);
    EXPECT_EQ(FindKey(document, u"K" + std::u16string(past.begin(), past.end())), NoEntry);
}

TEST(HiveIndexTest, EveryKeyOfADenseHiveIsFound) {
    // Some 3.6 MB of short sections, one key in 30 code units; every tenth key
    // has a child below it.
    const int keys = 60000;
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    for (int i = 0; i < keys; ++i) {
        text += "[HKEY_CURRENT_USER\\K" + std::to_string(i) + "]\n";
        if (i % 10 == 0) text += "[HKEY_CURRENT_USER\\K" + std::to_string(i) + "\\Child]\n";
    }
    HiveDocument document;
    const std::string bytes = HiveFileBytes(text);
    document.text = *testing_support::FileText(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                               bytes.size());
    ASSERT_TRUE(IndexHive(document));
    ExpectEveryKeyFound(document, keys);

    // A copy holds an index of its own, as the edit tests that compare a
    // document before and after an edit need.
    const HiveDocument copy = document;
    ForgetIndex(document);
    ExpectEveryKeyFound(copy, keys);
}

}  // namespace
