// Little-endian fields, as the hive file and the device frames store them.
#ifndef LUMIVARDEN_POSIX_LITTLE_ENDIAN_H
#define LUMIVARDEN_POSIX_LITTLE_ENDIAN_H

#include <cstdint>

namespace lumivarden::host {

// Built from single bytes, so neither the host's byte order nor alignment matters: 34 12 loads as
// 0x1234.
inline char16_t LoadLe16(const std::uint8_t* in) {
    return static_cast<char16_t>(in[0] | (in[1] << 8));
}

inline std::uint32_t LoadLe32(const std::uint8_t* in) {
    // Widened before shifting: as an int, a top byte of 0x80 or more would run into the sign bit.
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

inline void StoreLe32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out[2] = static_cast<std::uint8_t>(value >> 16);
    out[3] = static_cast<std::uint8_t>(value >> 24);
}

}  // namespace lumivarden::host

#endif
