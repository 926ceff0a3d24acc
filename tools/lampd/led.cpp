/*
 * Opens an LED's folder, settles how this user may set its brightness, and later switches it that
 * way. OpenLed checks the folder, resolves it to its real path, reads the maximum and then asks
 * FindLedWay, which tries the brightness file first and logind second. The way found is kept in
 * the Led, so SetLed chooses nothing anew and needs an Led that OpenLed has filled. Until SetLed
 * runs, nothing here writes to the LED.
 */
#include "led.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "file_descriptor.h"
#include "led_class.h"
#include "led_files.h"
#include "system_leds.h"

namespace lumivarden::lampd {
namespace {

// Whether the user may not write the file, as against its missing or the like.
bool Refused(int error) {
    // Only these errors let FindLedWay go on to logind; any other, such as ENOENT, ends the search
    // there.
    return error == EACCES || error == EPERM || error == EROFS;
}

// Whether the LED is the machine's own LED of its name, the one logind would
// set when asked for that name: an LED of any other folder is not.
bool IsSystemLed(const Led& led) {
    // The name alone is not enough: for a folder elsewhere with the same name, logind would set
    // the system's LED instead. OpenLed has already resolved led.folder, so only the system's path
    // needs realpath before the two are compared.
    const std::string& system = TheSystemLeds().classFolder;
    char real[PATH_MAX];
    return !system.empty() && realpath((system + "/" + led.name).c_str(), real) != nullptr &&
           led.folder == real;
}

}  // namespace

// A failed answer is remembered like a good one, and its reason is given again on each call. The
// pointer returned points into this object and must not outlive it.
const std::string* SessionSeat::Get(std::string* why) {
    if (!asked_) {
        asked_ = true;
        found_ = logind_.FindSeat(&seat_, &why_);
    }
    if (!found_) *why = why_;
    return found_ ? &seat_ : nullptr;
}

std::string LedSeat(const std::string& name) {
    std::ifstream database(TheSystemLeds().udevData + "/+leds:" + name);
    std::string seat = "seat0";
    for (std::string line; std::getline(database, line);) {
        // The prefix is 10 characters long, so "E:ID_SEAT=seat1" leaves "seat1". A database file
        // that cannot be opened yields no lines, and seat0 stands.
        if (line.rfind("E:ID_SEAT=", 0) == 0) seat = line.substr(10);
    }
    return seat;
}

std::optional<LedWay> FindLedWay(const std::string& given, const Led& led, SessionSeat& seat,
                                 LedRefusal* refusal) {
    const std::string file = given + "/brightness";  // a regular file: both callers checked
    if (access(file.c_str(), W_OK) == 0) return LedWay::Direct;
    // Saved at once, since building the strings below may change errno.
    const int cause = errno;
    refusal->why = file + ": cannot write: " + std::strerror(cause);
    if (!Refused(cause)) return std::nullopt;
    refusal->mayNotWrite = true;
    if (!IsSystemLed(led)) {
        const std::string& system = TheSystemLeds().classFolder;
        refusal->why += "; logind sets only the LEDs of " +
                        (system.empty() ? std::string(DefaultLedClassFolder) : system);
        return std::nullopt;
    }
    std::string why;
    const std::string* ours = seat.Get(&why);
    if (ours == nullptr) {
        refusal->why += "; " + why;
        return std::nullopt;
    }
    if (const std::string theirs = LedSeat(led.name); theirs != *ours) {
        refusal->why += "; the LED is on " + theirs + ", this user's session on " + *ours;
        return std::nullopt;
    }
    return LedWay::Logind;
}

bool OpenLed(const std::string& given, std::optional<unsigned> brightness, Logind& logind, Led* led,
             LedRefusal* refusal) {
    if (const std::string why = WhyNotAnLed(AT_FDCWD, given); !why.empty()) {
        refusal->why = given + (why == "missing" ? ": no such LED" : ": not an LED: " + why);
        return false;
    }
    char real[PATH_MAX];
    const host::FileDescriptor folder(open(given.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok() || realpath(given.c_str(), real) == nullptr) {
        refusal->why = given + ": cannot open: " + std::strerror(errno);
        return false;
    }
    led->folder = real;
    // The name comes from the real path, not the one given: a link called "lamp" to
    // ".../leds/white:torch" gives "white:torch".
    led->name = led->folder.substr(led->folder.rfind('/') + 1);
    unsigned maximum = 0;
    if (!ReadLedNumber(folder.get(), given, "max_brightness", &maximum, &refusal->why)) {
        return false;
    }
    if (maximum == 0) {
        refusal->why = given + "/max_brightness: is 0, so the LED cannot be switched on";
        return false;
    }
    // With a maximum of 255, 1 and 255 pass while 0 and 256 are refused; 0 would make on the same
    // as off. The flag set here tells TakeTorch to refuse instead of standing in.
    if (brightness && (*brightness < 1 || *brightness > maximum)) {
        refusal->why = "--brightness " + std::to_string(*brightness) +
                       " is out of range for this LED (1 to " + std::to_string(maximum) + ")";
        refusal->brightnessOutOfRange = true;
        return false;
    }
    led->onBrightness = brightness.value_or(maximum);
    SessionSeat seat(logind);
    const std::optional<LedWay> way = FindLedWay(given, *led, seat, refusal);
    if (!way) return false;
    led->way = *way;
    return true;
}

bool SetLed(const Led& led, Lamp lamp, Logind& logind, std::string* error, int* cause) {
    const unsigned brightness = lamp == Lamp::On ? led.onBrightness : 0;
    *cause = 0;
    if (led.way == LedWay::Direct) {
        return WriteLedNumber(led.folder + "/brightness", brightness, cause, error);
    }
    // On this way *cause stays 0: logind's failure comes back as words, not as an errno.
    std::string why;
    if (!logind.SetBrightness(led.name, brightness, &why)) {
        *error = led.folder + ": cannot set it through logind: " + why;
        return false;
    }
    return true;
}

}  // namespace lumivarden::lampd
