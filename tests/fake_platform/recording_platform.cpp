/*
 * Each function here logs its call in one shared Platform and then answers from the settings a
 * test placed there. A test calls Reset, sets fields through State, runs the code under test and
 * reads the logs back. Registry calls work on the single value in `enabled`, so data set by
 * RegSetValueExW is what a later query returns. Key calls also move `openKeys`, which Record
 * copies into each log entry. Nothing is locked, so calls must not overlap between threads.
 */
#include "recording_platform.h"

#include <algorithm>
#include <cstring>

namespace fake {
namespace {

Platform platform;
// Only the addresses of these two tokens matter: they serve as the key and device handles,
// distinct from each other and from null.
int keyToken;
int deviceToken;
// Kept outside Platform, so Reset does not clear it: an error set in one test is still there in
// the next.
DWORD lastError;

void Record(const char* function) {
    // Callers record before they change `openKeys`, so the flag shows the state on entry: false
    // for the first RegCreateKeyExW, true for the RegCloseKey that matches it.
    platform.calls.push_back({function, platform.openKeys > 0});
}

std::u16string TextOf(LPCWSTR text) {
    // A null name is logged as empty text, because building a string from a null pointer is
    // undefined.
    return text != nullptr ? std::u16string(text) : u"";
}

}  // namespace

std::vector<std::string> Platform::CallNames() const {
    std::vector<std::string> names;
    for (const Call& call : calls) names.push_back(call.function);
    return names;
}

Platform& State() {
    return platform;
}
void Reset() {
    // Assigns into the same object, so references obtained from State stay valid, while iterators
    // and references into the old logs do not.
    platform = Platform{};
}
HKEY StateKeyHandle() {
    return reinterpret_cast<HKEY>(&keyToken);
}
HANDLE DeviceHandle() {
    return &deviceToken;
}

Bytes Utf16(const std::u16string& text, bool withNul) {
    const auto* first = reinterpret_cast<const BYTE*>(text.data());
    // Sizes are in bytes, two per character: u"1" gives 2 bytes, or 4 with the NUL.
    Bytes bytes(first, first + text.size() * sizeof(char16_t));
    if (withNul) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

Bytes Dword(DWORD number) {
    Bytes bytes(sizeof number);
    std::memcpy(bytes.data(), &number, sizeof number);
    return bytes;
}

}  // namespace fake

using fake::platform;

DWORD WINAPI GetLastError() {
    return fake::lastError;
}
void WINAPI SetLastError(DWORD error) {
    fake::lastError = error;
}

LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                            DWORD options, REGSAM desired, LPSECURITY_ATTRIBUTES security,
                            PHKEY result, LPDWORD disposition) {
    fake::Record("RegCreateKeyExW");
    platform.createKeyCalls.push_back({key, fake::TextOf(subKey), reserved, keyClass != nullptr,
                                       options, desired, security != nullptr,
                                       disposition != nullptr});
    // A set failure leaves `result`, `disposition` and `openKeys` untouched, so there is no key to
    // close.
    if (platform.createKeyStatus != ERROR_SUCCESS) return platform.createKeyStatus;
    *result = fake::StateKeyHandle();
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    // Every success returns the same handle, so this is a count and not a flag: each open needs
    // its own RegCloseKey.
    ++platform.openKeys;
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize) {
    fake::Record("RegQueryValueExW");
    if (key != fake::StateKeyHandle()) return ERROR_INVALID_HANDLE;
    if (reserved != nullptr || dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    if (fake::TextOf(valueName) != u"Enabled" || !platform.enabled) return ERROR_FILE_NOT_FOUND;

    // Copied before the swap below, so this query still answers with the old value and the next
    // one sees the new.
    const fake::Value value = *platform.enabled;
    if (platform.enabledAfterSizing) {
        platform.enabled = platform.enabledAfterSizing;
        // Clearing it makes the swap happen once. Any query that gets this far triggers it, with a
        // data buffer or without.
        platform.enabledAfterSizing.reset();
    }
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (type != nullptr) *type = value.type;
    if (data == nullptr) {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    // With a 4-byte value and a 2-byte buffer, the buffer becomes '1', 0 and the size becomes 4,
    // so a caller that ignores the status would read a believable "1".
    if (*dataSize < size) {
        // The buffer's contents are undefined after this; make them look like "1".
        for (DWORD i = 0; i < *dataSize; ++i) data[i] = (i % 2 == 0) ? '1' : 0;
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    std::copy(value.data.begin(), value.data.end(), data);
    // Cannot wrap, since smaller buffers returned above. A 10-byte buffer and a 4-byte value leave
    // room for 6 bytes of garbage, yet the reported size stays 4.
    const std::size_t room = *dataSize - size;
    std::copy_n(platform.trailingGarbage.begin(), std::min(room, platform.trailingGarbage.size()),
                data + size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type,
                           const BYTE* data, DWORD dataSize) {
    fake::Record("RegSetValueExW");
    // Logged before the handle check, so refused writes show up too.
    platform.setValueCalls.push_back(
        {fake::TextOf(valueName), reserved, type, fake::Bytes(data, data + dataSize)});
    if (key != fake::StateKeyHandle()) return ERROR_INVALID_HANDLE;
    platform.enabled = fake::Value{type, fake::Bytes(data, data + dataSize)};
    return ERROR_SUCCESS;
}

LONG WINAPI RegDeleteValueW(HKEY, LPCWSTR) {
    fake::Record("RegDeleteValueW");
    return ERROR_NOT_SUPPORTED;
}

LONG WINAPI RegCloseKey(HKEY key) {
    fake::Record("RegCloseKey");
    // The count check makes a surplus close fail instead of driving the count below zero.
    if (key != fake::StateKeyHandle() || platform.openKeys == 0) return ERROR_INVALID_HANDLE;
    --platform.openKeys;
    return ERROR_SUCCESS;
}

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
    fake::Record("CreateFileW");
    platform.createFileCalls.push_back({fake::TextOf(fileName), desiredAccess, shareMode,
                                        security != nullptr, creationDisposition,
                                        flagsAndAttributes, templateFile != nullptr});
    if (!platform.devicePresent) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return fake::DeviceHandle();
}

BOOL WINAPI DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped) {
    fake::Record("DeviceIoControl");
    const BYTE* input = static_cast<const BYTE*>(inBuffer);
    // A null input is logged as empty whatever size came with it, which also avoids arithmetic on
    // a null pointer.
    platform.ioControlCalls.push_back(
        {device, ioControlCode, fake::Bytes(input, input + (input ? inBufferSize : 0)),
         outBuffer != nullptr, outBufferSize, bytesReturned != nullptr, overlapped != nullptr});
    // The last error changes only on failure, so a successful call leaves any earlier error in
    // place.
    if (!platform.ioControlResult) SetLastError(ERROR_INVALID_PARAMETER);
    return platform.ioControlResult;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    fake::Record("CloseHandle");
    platform.closedHandles.push_back(object);
    return object == fake::DeviceHandle();
}
