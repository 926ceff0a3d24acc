// How the platform's registry takes the case of every code unit of the Basic
// Multilingual Plane, in value names and in key names alike. It sets a value,
// and creates a key, named by each unit in turn, the later overwriting the
// earlier where the registry takes two units as one letter; each unit's name
// then finds the last unit of its letter. It prints, in hex, every unit whose
// name finds another: the unit, the last unit its value name finds and the
// last unit its key name finds.
//
//   lumivarden-case-probe.exe [KEY]     (KEY below HKEY_CURRENT_USER; the caller removes it)
#include <cstdio>
#include <string>

#include "platform_api.h"

namespace {

typedef std::basic_string<WCHAR> WideText;

const DWORD Units = 0x10000;

// The unit whose data a name finds: its last spelling written.
WCHAR Found(HKEY key, const WCHAR* name) {
    WCHAR unit = 0;
    DWORD size = sizeof unit;
    RegQueryValueExW(key, name, NULL, NULL, reinterpret_cast<BYTE*>(&unit), &size);
    return unit;
}

}  // namespace

int main(int argc, char** argv) {
    WideText path;
    for (const char* p = argc > 1 ? argv[1] : "Software\\Lumivarden Case Probe"; *p != 0; ++p) {
        path.push_back(static_cast<WCHAR>(*p));
    }
    HKEY values = NULL;
    HKEY keys = NULL;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, NULL, &values, NULL) != ERROR_SUCCESS ||
        RegCreateKeyExW(values, TEXT("Keys"), 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        NULL, &keys, NULL) != ERROR_SUCCESS) {
        std::fprintf(stderr, "case probe: cannot create its keys\n");
        return 1;
    }
    for (DWORD each = 1; each < Units; ++each) {
        const WCHAR name[2] = {static_cast<WCHAR>(each), 0};
        RegSetValueExW(values, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(name), 2);
        if (each == '\\') continue;  // it parts a path
        HKEY key = NULL;
        if (RegCreateKeyExW(keys, name, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL,
                            &key, NULL) == ERROR_SUCCESS) {
            RegSetValueExW(key, NULL, 0, REG_BINARY, reinterpret_cast<const BYTE*>(name), 2);
            RegCloseKey(key);
        }
    }
    for (DWORD each = 1; each < Units; ++each) {
        const WCHAR name[2] = {static_cast<WCHAR>(each), 0};
        const WCHAR byValue = Found(values, name);
        WCHAR byKey = static_cast<WCHAR>(each);
        HKEY key = NULL;
        if (each != '\\' && RegCreateKeyExW(keys, name, 0, NULL, REG_OPTION_NON_VOLATILE,
                                            KEY_ALL_ACCESS, NULL, &key, NULL) == ERROR_SUCCESS) {
            byKey = Found(key, NULL);
            RegCloseKey(key);
        }
        if (byValue != each || byKey != each) {
            std::printf("%04lx %04x %04x\n", static_cast<unsigned long>(each), byValue, byKey);
        }
    }
    RegCloseKey(keys);
    RegCloseKey(values);
    return 0;
}
