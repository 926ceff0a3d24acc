// The current user's registry branch as data, for tests: keys in file order,
// each with its values in file order. Names compare case-insensitively, as
// the registry compares them, and keep the spelling they were created with.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "names.h"

namespace testing_support {

using lumivarden::host::Text;
using lumivarden::host::TextView;
using Bytes = std::vector<std::uint8_t>;

struct HiveValue {
    Text name;  // empty for the default value
    std::uint32_t type = 0;
    Bytes data;

    bool operator==(const HiveValue&) const = default;
};

struct HiveKey {
    Text path;  // below HKEY_CURRENT_USER, components joined by '\'; empty for the root
    std::vector<HiveValue> values;

    bool operator==(const HiveKey&) const = default;
};

struct Hive {
    // Always starts with the root; a key's parent always comes before it.
    std::vector<HiveKey> keys{HiveKey{}};

    bool operator==(const Hive&) const = default;
};

// For test failures: a value's name, type and bytes (and a text type's text);
// a key's path, then its values; each key of a hive.
void PrintTo(const HiveValue& value, std::ostream* out);
void PrintTo(const HiveKey& key, std::ostream* out);
void PrintTo(const Hive& hive, std::ostream* out);

HiveKey* FindKey(Hive& hive, TextView path);
const HiveKey* FindKey(const Hive& hive, TextView path);

// Finds the key, creating it and every missing ancestor; *created tells whether
// anything was added. The path must be valid.
HiveKey& CreateKey(Hive& hive, TextView path, bool* created);

HiveValue* FindValue(HiveKey& key, TextView name);
const HiveValue* FindValue(const HiveKey& key, TextView name);

void SetValue(HiveKey& key, TextView name, std::uint32_t type, Bytes data);

// Returns whether a value was removed.
bool DeleteValue(HiveKey& key, TextView name);

}  // namespace testing_support
