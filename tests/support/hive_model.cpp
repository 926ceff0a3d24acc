/*
 * Keeps a registry branch as flat vectors searched from the front, so a key's place in the tree is
 * told by its path alone. CreateKey and SetValue look for an existing entry before they append,
 * which keeps names unique and entries in the order they were added. The pointers and references
 * handed out point into those vectors, so a later append or erase can invalidate them.
 */
#include "hive_model.h"

#include <algorithm>

namespace testing_support {

using lumivarden::host::NamesEqual;

HiveKey* FindKey(Hive& hive, TextView path) {
    for (HiveKey& key : hive.keys) {
        if (NamesEqual(key.path, path)) {
            return &key;
        }
    }
    return nullptr;
}

const HiveKey* FindKey(const Hive& hive, TextView path) {
    // The cast only shares the search above, which changes nothing; the result is const again on
    // return.
    return FindKey(const_cast<Hive&>(hive), path);
}

HiveKey& CreateKey(Hive& hive, TextView path, bool* created) {
    *created = false;
    if (HiveKey* existing = FindKey(hive, path)) {
        return *existing;
    }
    // Ancestors first, so that a parent always precedes its children.
    for (size_t end = path.find(u'\\'); end != TextView::npos; end = path.find(u'\\', end + 1)) {
        // For A\B\C the loop checks A, then A\B; the full path is added after it.
        if (FindKey(hive, path.substr(0, end)) == nullptr) {
            hive.keys.push_back(HiveKey{Text(path.substr(0, end)), {}});
        }
    }
    hive.keys.push_back(HiveKey{Text(path), {}});
    *created = true;
    // Taken after the last push_back, since any of them may move the keys.
    return hive.keys.back();
}

HiveValue* FindValue(HiveKey& key, TextView name) {
    for (HiveValue& value : key.values) {
        if (NamesEqual(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

const HiveValue* FindValue(const HiveKey& key, TextView name) {
    return FindValue(const_cast<HiveKey&>(key), name);
}

void SetValue(HiveKey& key, TextView name, std::uint32_t type, Bytes data) {
    if (HiveValue* existing = FindValue(key, name)) {
        // The entry keeps its place and the spelling of its name.
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    key.values.push_back(HiveValue{Text(name), type, std::move(data)});
}

bool DeleteValue(HiveKey& key, TextView name) {
    const auto it = std::find_if(key.values.begin(), key.values.end(), [&](const HiveValue& value) {
        return NamesEqual(value.name, name);
    });
    if (it == key.values.end()) {
        return false;
    }
    key.values.erase(it);
    return true;
}

namespace {

void PrintText(TextView text, std::ostream* out) {
    for (const char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            *out << static_cast<char>(c);
        } else {
            *out << "\\u" << std::hex << static_cast<unsigned>(c) << std::dec;
        }
    }
}

}  // namespace

void PrintTo(const HiveValue& value, std::ostream* out) {
    *out << "\"";
    PrintText(value.name, out);
    *out << "\" type " << value.type << ":" << std::hex;
    // Without the cast the stream would print each byte as a character.
    for (const std::uint8_t byte : value.data) *out << " " << static_cast<unsigned>(byte);
    *out << std::dec;
    // Text types also as the text their bytes spell (UTF-16LE).
    if (value.type == 1 || value.type == 2 || value.type == 7) {
        Text text;
        // Low byte first; an odd last byte is left out here but shows in the hex above.
        for (std::size_t i = 0; i + 1 < value.data.size(); i += 2) {
            text += static_cast<char16_t>(value.data[i] | value.data[i + 1] << 8);
        }
        *out << " (\"";
        PrintText(text, out);
        *out << "\")";
    }
}

void PrintTo(const HiveKey& key, std::ostream* out) {
    *out << "[";
    PrintText(key.path, out);
    *out << "]";
    for (const HiveValue& value : key.values) {
        *out << "\n  ";
        PrintTo(value, out);
    }
}

void PrintTo(const Hive& hive, std::ostream* out) {
    for (const HiveKey& key : hive.keys) {
        *out << "\n";
        PrintTo(key, out);
    }
}

}  // namespace testing_support
