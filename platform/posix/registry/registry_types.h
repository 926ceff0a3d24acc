// The registry's basic types: texts and names, value data, and places in the
// hive file's text.
#ifndef LUMIVARDEN_POSIX_REGISTRY_REGISTRY_TYPES_H
#define LUMIVARDEN_POSIX_REGISTRY_REGISTRY_TYPES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivarden::host {

// A key path, a name, or the hive file's whole text, in UTF-16 code units.
using Text = std::u16string;
using TextView = std::u16string_view;

// A value's data as the file holds it.
using Bytes = std::vector<std::uint8_t>;

// No key, section, entry or place: past any number the index can hold.
constexpr std::uint32_t NoEntry = 0xFFFFFFFF;

// Places in the text, counted in code units from the start of the file, the
// byte-order mark being unit 0.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

// The reader's smallest steps, inlined even where the program is built for
// size: their calls would cost more than they do.
#define LUMIVARDEN_STEP __attribute__((always_inline)) inline

}  // namespace lumivarden::host

#endif
