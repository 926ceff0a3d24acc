// How the platform's registry takes the case of every code unit of the Basic
// Multilingual Plane, in value names and in key names. It sets a value named
// by each unit in turn, the later overwriting the earlier where the registry
// takes two units as one letter, so that each unit's name then finds the last
// unit of its letter; and it creates a key named by each unit in turn, which
// the registry reports as already there where an earlier unit is the same
// letter. It prints, in hex, each unit whose value name finds another unit,
// and that unit; and each unit whose key was there already, after "key".
//
//   lumivarden-case-probe.exe [KEY]     (KEY below HKEY_CURRENT_USER; the caller removes it)
#include <cstdio>
#include <string>

#include "platform_api.h"

namespace {

typedef std::basic_string<WCHAR> WideText;

const DWORD Units = 0x10000;

HKEY CreateKey(HKEY parent, const WCHAR* name, DWORD* disposition) {
    HKEY key = NULL;
    if (RegCreateKeyExW(parent, name, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, NULL, &key,
                        disposition) != ERROR_SUCCESS) {
        return NULL;
    }
    return key;
}

}  // namespace

int main(int argc, char** argv) {
    WideText path;
    for (const char* p = argc > 1 ? argv[1] : "Software\\Lumivarden Case Probe"; *p != 0; ++p) {
        path.push_back(static_cast<WCHAR>(*p));
    }
    HKEY values = CreateKey(HKEY_CURRENT_USER, path.c_str(), NULL);
    HKEY keys = values != NULL ? CreateKey(values, TEXT("Keys"), NULL) : NULL;
    if (keys == NULL) {
        std::fprintf(stderr, "case probe: cannot create its keys\n");
        return 1;
    }
    for (DWORD each = 1; each < Units; ++each) {
        const WCHAR name[2] = {static_cast<WCHAR>(each), 0};
        RegSetValueExW(values, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(name), 2);
    }
    for (DWORD each = 1; each < Units; ++each) {
        const WCHAR name[2] = {static_cast<WCHAR>(each), 0};
        WCHAR found = 0;
        DWORD size = sizeof found;
        RegQueryValueExW(values, name, NULL, NULL, reinterpret_cast<BYTE*>(&found), &size);
        if (found != each) {
            std::printf("%04lx %04x\n", static_cast<unsigned long>(each), found);
        }
    }
    for (DWORD each = 1; each < Units; ++each) {
        if (each == '\\') continue;  // it parts a path
        const WCHAR name[2] = {static_cast<WCHAR>(each), 0};
        DWORD disposition = 0;
        HKEY key = CreateKey(keys, name, &disposition);
        if (key != NULL) RegCloseKey(key);
        if (disposition == REG_OPENED_EXISTING_KEY) {
            std::printf("key %04lx\n", static_cast<unsigned long>(each));
        }
    }
    RegCloseKey(keys);
    RegCloseKey(values);
    return 0;
}
