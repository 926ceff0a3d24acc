// The registry's basic types: texts and names, the hive file's code units,
// value data, and places in the file.
#ifndef LUMIVARDEN_POSIX_REGISTRY_REGISTRY_TYPES_H
#define LUMIVARDEN_POSIX_REGISTRY_REGISTRY_TYPES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarden::host {

// A key path, a name or a text, in UTF-16 code units.
using Text = std::u16string;
using TextView = std::u16string_view;

// The hive file's code units, the byte-order mark first.
using Units = std::u16string;

// A value's data as the file holds it.
using Bytes = std::vector<std::uint8_t>;

// No key, section or entry: past any number the index can hold.
constexpr std::uint32_t NoEntry = 0xFFFFFFFF;

// Places in the text, counted in code units from the start of the file, the
// byte-order mark being unit 0.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

}  // namespace lumivarden::host

#endif
