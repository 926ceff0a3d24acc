#include "led.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "file_descriptor.h"
#include "logind.h"
#include "posix_io.h"

namespace lumivarden::lampd {

const char* const LedPermissionHint =
    "logind lets the user of the desktop's session set an LED; elsewhere the udev rule "
    "90-lumivarden-leds.rules lets the group 'video' write it: put it in "
    "/etc/udev/rules.d (the package puts it in /usr/lib/udev/rules.d), then run 'sudo udevadm "
    "control --reload', 'sudo udevadm trigger --action=add --subsystem-match=leds' and 'sudo "
    "usermod -aG video $USER', and log in again. LUMIVARDEN_DEBUG=1 lumivarden says why a press "
    "did nothing";

namespace {

std::string Reason(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

bool ReadNumber(const std::string& path, unsigned* number, std::string* error) {
    const host::FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    char text[32] = {};
    if (!fd.ok() ||
        host::RetryOnInterrupt([&] { return read(fd.get(), text, sizeof text - 1); }) < 0) {
        *error = Reason(path, "cannot read");
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (end == text || errno != 0 || value > 0xFFFFFFFFul || (*end != '\0' && *end != '\n')) {
        *error = path + ": does not hold a number";
        return false;
    }
    *number = static_cast<unsigned>(value);
    return true;
}

bool WriteNumber(const std::string& path, unsigned number, std::string* error) {
    const host::FileDescriptor fd(open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    const std::string text = std::to_string(number) + "\n";
    if (!fd.ok() || !host::WriteAll(fd.get(), text.data(), text.size())) {
        *error = errno == EBUSY ? path +
                                      ": busy: a camera holds the flash; the next press tries "
                                      "again"
                                : Reason(path, "cannot write");
        return false;
    }
    return true;
}

// Where a name stands among torches, lower first; nothing for a name that is
// no torch or flash.
struct TorchRank {
    bool flash;     // torch before flash
    bool numbered;  // a plain name before a numbered one
    bool coloured;  // white before other colours
    unsigned long number;

    auto operator<=>(const TorchRank&) const = default;
};

std::optional<TorchRank> RankAsTorch(const std::string& name) {
    const std::size_t colon = name.rfind(':');
    const std::string function = colon == std::string::npos ? name : name.substr(colon + 1);
    TorchRank rank{};
    std::size_t rest = 0;
    if (function.rfind("torch", 0) == 0) {
        rest = 5;
    } else if (function.rfind("flash", 0) == 0) {
        rank.flash = true;
        rest = 5;
    } else {
        return std::nullopt;
    }
    if (rest != function.size()) {  // "-" and a number, the kernel's enumerator
        if (function[rest] != '-' || rest + 1 == function.size() ||
            function.find_first_not_of("0123456789", rest + 1) != std::string::npos ||
            function.size() - rest > 10) {
            return std::nullopt;
        }
        rank.numbered = true;
        rank.number = std::stoul(function.substr(rest + 1));
    }
    // The colour, the field before the function: "white:flash", "dev:white:flash".
    std::string colour;
    if (colon != std::string::npos && colon > 0) {
        const std::size_t before = name.rfind(':', colon - 1);
        const std::size_t start = before == std::string::npos ? 0 : before + 1;
        colour = name.substr(start, colon - start);
    }
    rank.coloured = colour != "white";
    return rank;
}

std::vector<std::string> LedNames(const std::string& classFolder) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(classFolder.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        }
        closedir(folder);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the user may not write the file, as against its missing or the like.
bool Refused(int error) {
    return error == EACCES || error == EPERM || error == EROFS;
}

}  // namespace

bool OpenLed(const std::string& nameOrPath, const std::string& classFolder,
             std::optional<unsigned> brightness, Led* led, std::string* error) {
    const bool isPath = nameOrPath.find('/') != std::string::npos;
    const std::string given = isPath ? nameOrPath : classFolder + "/" + nameOrPath;
    struct stat info {};
    char real[PATH_MAX];
    if (nameOrPath.empty() || stat(given.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        realpath(given.c_str(), real) == nullptr) {
        *error = given + ": no such LED" + (isPath ? "" : " (see --list-leds)");
        return false;
    }
    led->folder = real;
    led->name = led->folder.substr(led->folder.rfind('/') + 1);
    unsigned maximum = 0;
    if (!ReadNumber(given + "/max_brightness", &maximum, error)) return false;
    if (maximum == 0) {
        *error = given + "/max_brightness: is 0, so the LED cannot be switched on";
        return false;
    }
    if (brightness && (*brightness < 1 || *brightness > maximum)) {
        *error = "--brightness " + std::to_string(*brightness) +
                 " is out of range for this LED (1 to " + std::to_string(maximum) + ")";
        return false;
    }
    led->onBrightness = brightness.value_or(maximum);
    // Checked without changing the lamp: it is switched only when asked.
    const std::string file = given + "/brightness";
    if (access(file.c_str(), W_OK) == 0) {
        led->way = LedWay::Direct;
        return true;
    }
    if (!Refused(errno)) {
        *error = Reason(file, "cannot write");
        return false;
    }
    const std::string refusal = Reason(file, "cannot write");
    unsigned current = 0;
    std::string why;
    if (!ReadNumber(file, &current, error)) return false;
    if (!SetBrightnessThroughLogind(led->name, current, &why)) {
        *error = refusal + "; " + why + ". " + LedPermissionHint;
        return false;
    }
    led->way = LedWay::Logind;
    return true;
}

std::string FindTorch(const std::string& classFolder) {
    std::string best;
    std::optional<TorchRank> bestRank;
    for (const std::string& name : LedNames(classFolder)) {  // sorted: the name decides last
        const std::optional<TorchRank> rank = RankAsTorch(name);
        if (rank && (!bestRank || *rank < *bestRank)) {
            best = name;
            bestRank = rank;
        }
    }
    return best;
}

bool SetLed(const Led& led, bool on, std::string* error) {
    const unsigned brightness = on ? led.onBrightness : 0;
    if (led.way == LedWay::Direct) {
        return WriteNumber(led.folder + "/brightness", brightness, error);
    }
    std::string why;
    if (!SetBrightnessThroughLogind(led.name, brightness, &why)) {
        *error = led.folder + ": cannot set it through logind: " + why;
        return false;
    }
    return true;
}

const char* DescribeWay(LedWay way) {
    return way == LedWay::Direct ? "written directly" : "set through logind";
}

bool ListLeds(const std::string& classFolder, std::vector<LedListing>* leds, std::string* error) {
    if (DIR* folder = opendir(classFolder.c_str())) {
        closedir(folder);
    } else {
        *error = Reason(classFolder, "cannot list LEDs");
        return false;
    }
    const std::string torch = FindTorch(classFolder);
    for (const std::string& name : LedNames(classFolder)) {
        leds->push_back(LedListing{name, "?", "?", "", name == torch});
    }
    std::string unused;
    const bool logind = HasDisplaySession(&unused);
    for (LedListing& led : *leds) {
        const std::string path = classFolder + "/" + led.name;
        unsigned current = 0;
        const bool known = ReadNumber(path + "/brightness", &current, &unused);
        if (known) led.brightness = std::to_string(current);
        unsigned number = 0;
        if (ReadNumber(path + "/max_brightness", &number, &unused))
            led.maximum = std::to_string(number);
        std::string why;
        if (access((path + "/brightness").c_str(), W_OK) == 0) {
            led.way = "can be written directly";
        } else if (!Refused(errno) || !logind) {
            led.way = "cannot be set by this user (see --help)";
        } else if (!known) {
            led.way = "session found, not tried";
        } else if (SetBrightnessThroughLogind(led.name, current, &why)) {
            // Tried as the start tries it: the brightness it has, so nothing changes.
            led.way = "can be set through logind";
        } else {
            led.way = "not through logind: " + why;
        }
    }
    return true;
}

}  // namespace lumivarden::lampd
