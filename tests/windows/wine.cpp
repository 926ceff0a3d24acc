/*
 * Runs Windows programs and the reg tool under Wine for the tests, in one shared prefix. Deleting
 * and exporting keys both go through Run, which supplies the prefix and the environment. Tests ask
 * Unavailable first and skip if it gives a reason. Key paths are given without their root, which
 * is added here as HKEY_CURRENT_USER.
 */
#include "wine.h"

#include <unistd.h>

#include "hive_file.h"

namespace testing_wine {

// The folder macro is a string literal, joined to the file name at compile time. If it is empty
// the result is empty too, which Unavailable relies on.
std::string WindowsProgram() {
    return LUMIVARDEN_WINDOWS_DIR[0] != 0 ? LUMIVARDEN_WINDOWS_DIR "/lumivarden.exe" : "";
}

std::string ConformanceProgram() {
    return LUMIVARDEN_WINDOWS_DIR[0] != 0 ? LUMIVARDEN_WINDOWS_DIR
               "/lumivarden-registry-conformance.exe"
                                          : "";
}

std::string CaseProbeProgram() {
    return LUMIVARDEN_WINDOWS_DIR[0] != 0 ? LUMIVARDEN_WINDOWS_DIR "/lumivarden-case-probe.exe"
                                          : "";
}

std::optional<std::string> Unavailable() {
    if (WindowsProgram().empty())
        return "no mingw-w64 compiler: the Windows programs are not built";
    if (LUMIVARDEN_WINE[0] == 0) return "Wine is not installed";
    if (!testing_support::FileExists(LUMIVARDEN_WINE_PREFIX "/lumivarden-ready")) {
        return "the shared Wine prefix " LUMIVARDEN_WINE_PREFIX " was not created";
    }
    return std::nullopt;
}

// Wine maps drive Z: to the Unix root by default, so the path must be absolute: /tmp/a.reg becomes
// Z:\tmp\a.reg.
std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

testing_support::Finished Run(const std::vector<std::string>& arguments,
                              const std::string& outputFolder, std::chrono::milliseconds limit) {
    std::vector<std::string> argv{LUMIVARDEN_WINE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testing_support::Child(
               argv, {"WINEPREFIX=" LUMIVARDEN_WINE_PREFIX, "WINEDEBUG=-all", "LC_ALL=C.UTF-8"},
               outputFolder)
        .Wait(limit);
}

bool DeleteKey(const std::string& keyPath, const std::string& outputFolder,
               std::chrono::milliseconds limit) {
    const std::string key = "HKEY_CURRENT_USER\\" + keyPath;
    // The limit bounds the delete alone; the query that settles an exit status of 1 runs with the
    // default.
    const int deleted = Run({"reg", "delete", key, "/f"}, outputFolder, limit).exitStatus;
    // 1 is also what it says of a key that was not there.
    return deleted == 0 ||
           (deleted == 1 && Run({"reg", "query", key}, outputFolder).exitStatus == 1);
}

testing_support::Finished ExportFile(const std::string& keyPath, const std::string& file,
                                     const std::string& outputFolder) {
    // Removes an earlier export, so that a failed run cannot leave old contents to be read as new.
    unlink(file.c_str());
    return Run({"reg", "export", "HKEY_CURRENT_USER\\" + keyPath, WindowsPath(file), "/y"},
               outputFolder);
}

// Gives nothing if reg fails or if the host's reader rejects the file. Each call replaces
// export.reg in the work folder.
std::optional<testing_support::Hive> Export(const std::string& keyPath,
                                            const std::string& workFolder) {
    const std::string file = workFolder + "/export.reg";
    if (ExportFile(keyPath, file, workFolder).exitStatus != 0) return std::nullopt;
    return testing_support::ReadHiveFile(file);
}

}  // namespace testing_wine
