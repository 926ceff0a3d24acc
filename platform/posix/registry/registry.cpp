// The registry functions over the hive file. A handle names a key by its path;
// every call reads the hive as it is now, so other programs' changes show.
#include <cstring>
#include <new>

#include "handle_table.h"
#include "hive_edit.h"
#include "hive_store.h"
#include "host_order.h"
#include "winapi.h"

namespace lumivarden::host {
namespace {

struct KeyHandle {
    Text path;
};

HandleTable<KeyHandle> keyHandles;

const Text RootPath;

// The path a handle names, or nothing for a handle that is not ours. The host
// layer holds the current user's branch alone: the other roots are not its
// handles.
const Text* KeyPath(HKEY key) {
    if (key == HKEY_CURRENT_USER) return &RootPath;
    const KeyHandle* handle = keyHandles.Find(key);
    return handle != nullptr ? &handle->path : nullptr;
}

TextView NameOf(LPCWSTR name) {
    return name != nullptr ? TextView(name) : TextView();
}

}  // namespace
}  // namespace lumivarden::host

using namespace lumivarden::host;

LONG WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass,
                            DWORD options, REGSAM desired, LPSECURITY_ATTRIBUTES security,
                            PHKEY result, LPDWORD disposition) {
    // The device's platform ignores the options and the access asked for: every
    // key is kept, and a key opened is open for everything.
    (void)keyClass;
    (void)options;
    (void)desired;
    (void)security;
    const Text* base = KeyPath(key);
    if (base == nullptr) return ERROR_INVALID_HANDLE;
    if (result == nullptr || reserved != 0) return ERROR_INVALID_PARAMETER;
    Text path;
    LONG status = JoinKeyPath(*base, NameOf(subKey), &path);
    if (status != ERROR_SUCCESS) return status;

    // Most opens find the key already there and need no write.
    bool found = false;
    status = ReadHive([&](const HiveDocument& hive) {
        found = FindKey(hive, path) != NoEntry;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    bool created = false;
    if (!found) {
        status = UpdateHive([&](HiveDocument& current, bool* changed) -> LONG {
            if (FindKey(current, path) != NoEntry) return ERROR_SUCCESS;
            if (!AddKeySections(current, path)) return ERROR_NOT_ENOUGH_MEMORY;
            created = *changed = true;
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS) return status;
    }

    KeyHandle* handle = new (std::nothrow) KeyHandle;
    if (handle == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    handle->path = path;
    keyHandles.Add(handle);
    *result = reinterpret_cast<HKEY>(handle);
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize) {
    const Text* path = KeyPath(key);
    if (path == nullptr) return ERROR_INVALID_HANDLE;
    if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }

    return ReadHive([&](const HiveDocument& hive) -> LONG {
        const std::uint32_t found = FindKey(hive, *path);
        if (found == NoEntry) return ERROR_KEY_DELETED;
        const Line* const line = FindValue(hive, found, NameOf(valueName));
        if (line == nullptr) {
            if (data == nullptr && dataSize != nullptr) *dataSize = 0;  // as the platform does
            return ERROR_FILE_NOT_FOUND;
        }
        const Line& value = *line;

        if (type != nullptr) *type = value.type;
        // Counted first, then decoded straight into the caller's buffer when
        // it has room: a buffer too small is left as it was, as the
        // platform's registry leaves it (its documentation calls the contents
        // undefined).
        const std::size_t size = DecodeValueData(hive, value, nullptr, 0);
        // Past what a DWORD can say (shifted in two, as size_t may be 32 bits).
        if ((size >> 16 >> 16) != 0) return ERROR_INVALID_DATA;
        if (data != nullptr && *dataSize < size) {
            *dataSize = static_cast<DWORD>(size);
            return ERROR_MORE_DATA;
        }
        if (data != nullptr) {
            DecodeValueData(hive, value, data, size);
            SwapValueOrder(value.type, data, size);
        }
        if (dataSize != nullptr) *dataSize = static_cast<DWORD>(size);
        return ERROR_SUCCESS;
    });
}

LONG WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type,
                           const BYTE* data, DWORD dataSize) {
    // The reserved word is ignored, as the platform's registry ignores it.
    const Text* path = KeyPath(key);
    if (path == nullptr) return ERROR_INVALID_HANDLE;
    // Data that is not there cannot be read, as the platform says.
    if (data == nullptr && dataSize != 0) return ERROR_NOACCESS;
    const TextView name = NameOf(valueName);
    if (!IsValidValueName(name)) return ERROR_INVALID_PARAMETER;
    // The file keeps the data in its own order.
    Bytes inFileOrder;
    if (HostOrderDiffers(type, dataSize)) {
        inFileOrder.assign(data, data + dataSize);
        SwapValueOrder(type, inFileOrder.data(), dataSize);
        data = inFileOrder.data();
    }
    return UpdateHive([&](HiveDocument& hive, bool* changed) -> LONG {
        const std::uint32_t found = FindKey(hive, *path);
        if (found == NoEntry) return ERROR_KEY_DELETED;
        if (!SetValue(hive, found, name, type, data, dataSize)) return ERROR_NOT_ENOUGH_MEMORY;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    const Text* path = KeyPath(key);
    if (path == nullptr) return ERROR_INVALID_HANDLE;
    const TextView name = NameOf(valueName);
    return UpdateHive([&](HiveDocument& hive, bool* changed) -> LONG {
        const std::uint32_t found = FindKey(hive, *path);
        if (found == NoEntry) return ERROR_KEY_DELETED;
        if (!DeleteValue(hive, found, name)) return ERROR_FILE_NOT_FOUND;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG WINAPI RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    KeyHandle* handle = keyHandles.Remove(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    delete handle;
    return ERROR_SUCCESS;
}
