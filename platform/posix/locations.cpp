/*
 * Composes folder paths from environment variables and the password database, without creating or
 * checking a folder. A value that is not absolute reads as empty, which sends the caller to its
 * next choice.
 */
#include "locations.h"

#include <pwd.h>
#include <unistd.h>

#include "digits.h"
#include "folders.h"

namespace lumivarden::host {
namespace {

// A folder a variable names; relative values are ignored, as the XDG rules
// ignore them: they would make the state follow the working folder.
std::string AbsoluteEnvironmentValue(const char* name) {
    std::string value = EnvironmentValue(name);
    return !value.empty() && value.front() == '/' ? value : std::string();
}

std::string HomeDirectory() {
    std::string home = AbsoluteEnvironmentValue("HOME");
    if (home.empty()) {
        // The entry lives in storage that a later getpwuid call may overwrite, so the folder is
        // copied out at once.
        if (const passwd* entry = getpwuid(EffectiveUser())) {
            if (entry->pw_dir != nullptr) home = entry->pw_dir;
        }
    }
    return home;
}

}  // namespace

std::string StateDirectory() {
    std::string state = AbsoluteEnvironmentValue("XDG_STATE_HOME");
    if (state.empty()) {
        const std::string home = HomeDirectory();
        if (home.empty()) return std::string();
        state = home + "/.local/state";
    }
    return state + "/lumivarden";
}

std::string RegistryDirectory() {
    std::string directory = AbsoluteEnvironmentValue("LUMIVARDEN_REGISTRY_DIR");
    if (!directory.empty()) return directory;
    const std::string state = StateDirectory();
    // Empty must stay empty here: with the suffix added it would become "/registry", a folder at
    // the file system's root.
    return state.empty() ? state : state + "/registry";
}

RuntimeDirectory LocateRuntimeDirectory(const std::string& name) {
    RuntimeDirectory directory;
    const std::string runtime = AbsoluteEnvironmentValue("XDG_RUNTIME_DIR");
    // privateRoot stays empty on this path; only the /tmp fallback below sets it.
    if (!runtime.empty()) {
        directory.path = runtime + "/lumivarden/" + name;
        return directory;
    }
    directory.privateRoot = "/tmp/lumivarden-" + DigitsOf(EffectiveUser());
    directory.path = directory.privateRoot + "/" + name;
    return directory;
}

RuntimeDirectory LocateDeviceDirectory() {
    const std::string path = AbsoluteEnvironmentValue("LUMIVARDEN_DEVICE_DIR");
    // An override is used as it stands, with no "devices" added and no privateRoot.
    return path.empty() ? LocateRuntimeDirectory("devices") : RuntimeDirectory{path, ""};
}

}  // namespace lumivarden::host
