// The shipped driver's machine: its real LED class and the folders beside it.
#include "system_leds.h"

#include <sys/stat.h>

namespace lumivarden::lampd {
namespace {

// The preferred folder where every user may write to it and none may clear
// another's files from it (sticky and writable by all), else the fallback:
// decided by the folder alone, so that every user's driver decides alike.
std::string SharedLockFolder(const char* preferred, const char* fallback) {
    struct stat info {};
    const bool shared = stat(preferred, &info) == 0 && S_ISDIR(info.st_mode) &&
                        (info.st_mode & S_ISVTX) != 0 && (info.st_mode & S_IWOTH) != 0;
    return shared ? preferred : fallback;
}

}  // namespace

const SystemLeds& TheSystemLeds() {
    static const SystemLeds leds{"/sys/class/leds", "/run/udev/data",
                                 SharedLockFolder("/run/lock", "/tmp")};
    return leds;
}

}  // namespace lumivarden::lampd
