/*
 * Carries tests between files, bytes and registry data: a file's bytes go through ParseHive into a
 * Hive, from which EnabledText reads the lamp's state, and Utf16Bytes builds the bytes of a text
 * value. Bytes that do not parse come back as an empty optional, not as an empty hive.
 */
#include "hive_file.h"

#include "hive_text.h"
#include "host_order.h"
#include "test_support.h"
#include "utf16le.h"
#include "winapi.h"

namespace testing_support {

std::optional<testing_support::Hive> ParseHiveBytes(const std::string& bytes) {
    return testing_support::ParseHive(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                      bytes.size());
}

std::optional<testing_support::Hive> ReadHiveFile(const std::string& path) {
    return ParseHiveBytes(ReadFile(path));
}

testing_support::Bytes Utf16Bytes(std::u16string_view text, bool withNul) {
    testing_support::Bytes bytes;
    AppendUtf16(bytes, text);
    if (withNul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

testing_support::Bytes TurnedForHost(std::uint32_t type, testing_support::Bytes data) {
    lumivarden::host::SwapValueOrder(type, data.data(), data.size());
    return data;
}

std::string EnabledText(const testing_support::Hive& hive) {
    const auto* key = testing_support::FindKey(hive, u"Software\\Lumivarden");
    const auto* value = key ? testing_support::FindValue(*key, u"Enabled") : nullptr;
    if (value == nullptr || value->type != REG_SZ) return "";
    const auto& data = value->data;
    // One digit and its NUL, as UTF-16LE: 31 00 00 00 gives "1", while 31 00 without the NUL gives
    // an empty text.
    if (data.size() != 4 || data[1] != 0 || data[2] != 0 || data[3] != 0) return "";
    return data[0] == '1' || data[0] == '2' ? std::string(1, static_cast<char>(data[0])) : "";
}

}  // namespace testing_support
