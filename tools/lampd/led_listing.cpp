/*
 * Turns each entry of the class folder into one row of text. The folder is read once, then ListOne
 * handles the entries in their order, all through one SessionSeat built on the caller's Logind. An
 * entry that cannot be read still gives a row, so only a class folder that cannot be read fails
 * the whole listing.
 */
#include "led_listing.h"

#include <fcntl.h>

#include <climits>
#include <cstdlib>

#include "file_descriptor.h"
#include "led.h"
#include "led_class.h"
#include "led_files.h"

namespace lumivarden::lampd {
namespace {

std::string ReadShown(int folder, const std::string& path, const char* file) {
    unsigned number = 0;
    std::string unused;
    return ReadLedNumber(folder, path, file, &number, &unused) ? std::to_string(number) : "?";
}

LedListing ListOne(const std::string& classFolder, const LedClassEntry& entry, SessionSeat& seat) {
    if (!entry.notAnLed.empty()) return {entry.name, "-", "-", "not an LED: " + entry.notAnLed};
    const std::string given = classFolder + "/" + entry.name;
    const host::FileDescriptor folder(open(given.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    char real[PATH_MAX];
    // Led takes the resolved path, while the reads and FindLedWay use the path under the class
    // folder.
    if (!folder.ok() || realpath(given.c_str(), real) == nullptr) {
        return {entry.name, "?", "?", "cannot be read"};
    }
    LedListing listing{entry.name, ReadShown(folder.get(), given, "brightness"),
                       ReadShown(folder.get(), given, "max_brightness"), ""};
    const Led led{real, entry.name};
    LedRefusal refusal;
    const auto way = FindLedWay(given, led, seat, &refusal);
    if (!way) {
        // Cuts the path and one separator off the front, so the reason must begin with them: for
        // "/sys/class/leds/torch", 21 characters, the first 22 go. substr throws if the reason is
        // shorter than that.
        listing.way = "cannot be set: " + refusal.why.substr(given.size() + 1);
    } else {
        listing.way =
            *way == LedWay::Direct ? "can be written directly" : "can be set through logind";
    }
    return listing;
}

}  // namespace

bool ListLeds(const std::string& classFolder, Logind& logind, std::vector<LedListing>* leds,
              std::string* error) {
    LedClass found;
    if (!ReadLedClass(classFolder, &found, error)) return false;
    SessionSeat seat(logind);
    for (const LedClassEntry& entry : found.entries) {
        leds->push_back(ListOne(classFolder, entry, seat));
        leds->back().torch = entry.name == found.torch;
    }
    return true;
}

}  // namespace lumivarden::lampd
