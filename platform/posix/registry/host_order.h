// Value data as a program on this host means it, against the file's form: the
// file holds texts as UTF-16LE and numbers little-endian, while a program
// gives and takes texts (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as its own
// WCHARs and REG_DWORD and REG_QWORD as its own integers. Every other type,
// REG_DWORD_BIG_ENDIAN and REG_BINARY among them, is the bytes given. On a
// little-endian host the two forms are one.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HOST_ORDER_H
#define LUMIVARDEN_POSIX_REGISTRY_HOST_ORDER_H

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "winapi.h"

namespace lumivarden::host {

// Whether the type's data reads differently in the host's order.
constexpr bool HostOrderDiffers(std::uint32_t type, std::size_t size) {
    if (std::endian::native == std::endian::little) return false;
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ ||
           (type == REG_DWORD && size == 4) || (type == REG_QWORD && size == 8);
}

// Turns the data from one form into the other, either way: a text's units are
// swapped (an odd last byte stays as it is), a number's bytes reversed.
inline void SwapValueOrder(std::uint32_t type, std::uint8_t* data, std::size_t size) {
    if (!HostOrderDiffers(type, size)) return;
    if (type == REG_DWORD || type == REG_QWORD) {
        std::reverse(data, data + size);
        return;
    }
    for (std::size_t i = 0; i + 1 < size; i += 2) std::swap(data[i], data[i + 1]);
}

}  // namespace lumivarden::host

#endif
