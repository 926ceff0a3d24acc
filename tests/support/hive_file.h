#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "hive_model.h"

namespace testing_support {

// The hive in a file's bytes, or nothing when they do not parse.
std::optional<testing_support::Hive> ParseHiveBytes(const std::string& bytes);

// The hive stored in a file, or nothing when the file does not parse.
std::optional<testing_support::Hive> ReadHiveFile(const std::string& path);

// The UTF-16LE bytes of a text, as a value's data, with or without a NUL after it.
testing_support::Bytes Utf16Bytes(std::u16string_view text, bool withNul);

// The data as the registry functions take and give it on this host, from the
// file's order, or back again: texts as the host's WCHARs, REG_DWORD and
// REG_QWORD as its integers. One order on a little-endian host.
testing_support::Bytes TurnedForHost(std::uint32_t type, testing_support::Bytes data);

// The lamp's state as a launch stored it: "1" or "2" as a 4-byte REG_SZ, else empty.
std::string EnabledText(const testing_support::Hive& hive);

}  // namespace testing_support
