/*
 * Turns hive files into data and back. ParseHive joins the bytes into code units, has IndexHive
 * index them, and HiveOf builds keys and values from that index. WriteHive goes the other way,
 * through the host layer's line writers.
 */
#include "hive_text.h"

#include <unordered_map>

#include "hive_document.h"
#include "hive_format.h"
#include "utf16le.h"
#include "value_data.h"

namespace testing_support {

namespace host = lumivarden::host;

std::optional<host::Text> FileText(const std::uint8_t* data, std::size_t size) {
    // Half a code unit cannot be read; zero bytes give an empty text.
    if (size % 2 != 0) return std::nullopt;
    host::Text units(size / 2, 0);
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return units;
}

std::optional<Hive> ParseHive(const std::uint8_t* data, std::size_t size) {
    host::HiveDocument document;
    std::optional<host::Text> units = FileText(data, size);
    if (!units) return std::nullopt;
    document.text = std::move(*units);
    // The text must be in the document first, as the index holds offsets into it.
    if (!host::IndexHive(document)) return std::nullopt;
    return HiveOf(document);
}

Hive HiveOf(const host::HiveDocument& document) {
    Hive hive;
    // Slot k matches document.keys[k], so a parent's index serves both; slot 0, the root, keeps
    // its empty path.
    hive.keys.resize(document.keys.size());
    // Each path from its parent's, which the index holds first: a key's own
    // path afresh for each of 512 levels cost a fuzz run most of its time.
    for (std::size_t k = 1; k < document.keys.size(); ++k) {
        const host::KeyEntry& key = document.keys[k];
        Text& path = hive.keys[k].path;
        path = hive.keys[key.parent].path;
        if (!path.empty()) path.push_back(u'\\');
        path.append(document.text, key.name.begin, key.name.end - key.name.begin);
    }
    for (std::size_t k = 0; k < document.keys.size(); ++k) {
        // A name given again takes the type and data of its later line.
        std::vector<HiveValue>& values = hive.keys[k].values;
        std::unordered_map<std::u16string, std::size_t> placeOf;
        host::ForEachValueLine(
            document, static_cast<std::uint32_t>(k), [&](const host::Line& line) {
                const Text name = host::UnescapedName(document.text, line.name);
                Text folded;
                for (char16_t c : name) folded.push_back(host::FoldCase(c));
                // Lines named A, B and a get places 0, 1 and 0: emplace keeps the first place, so
                // the third line replaces A's type and data only.
                const auto [place, added] = placeOf.emplace(folded, values.size());
                if (added) values.push_back(HiveValue{name, 0, {}});
                values[place->second].type = line.type;
                auto& data = values[place->second].data;
                // The call without a buffer gives the length, the next fills it; resizing also
                // drops what a longer earlier line left.
                data.resize(host::DecodeValueData(document, line, nullptr, 0));
                host::DecodeValueData(document, line, data.data(), data.size());
            });
    }
    return hive;
}

std::string WriteHive(const Hive& hive) {
    // The escape ends at W, which is no hex digit; a letter from A to F there would become part of
    // it.
    Text text = u"\xFEFFWindows Registry Editor Version 5.00\r\n";
    for (const HiveKey& key : hive.keys) {
        // Other keys without values still get their section line, or reading back would lose them.
        if (key.path.empty() && key.values.empty()) continue;  // the root is always there
        text += u"\r\n";
        host::AppendSectionLine(text, key.path, u"\r\n");
        for (const HiveValue& value : key.values) {
            host::AppendValueLine(text, value.name, value.type, value.data.data(),
                                  value.data.size(), u"\r\n");
        }
    }
    text += u"\r\n";
    std::string bytes;
    bytes.reserve(2 * text.size());
    AppendUtf16(bytes, text);
    return bytes;
}

}  // namespace testing_support
