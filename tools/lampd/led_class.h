// The LED class folder (/sys/class/leds, or the one chosen), read once: which
// of its names are LEDs, what the others are, and which LED is the torch.
#ifndef LUMIVARDEN_LAMPD_LED_CLASS_H
#define LUMIVARDEN_LAMPD_LED_CLASS_H

#include <string>
#include <vector>

namespace lumivarden::lampd {

constexpr const char* DefaultLedClassFolder = "/sys/class/leds";

struct LedClassEntry {
    std::string name;
    // Empty for an LED: a folder, or a link to one, holding a regular
    // brightness and max_brightness. Else what it is: "a regular file", "a
    // link to nothing", "a folder without brightness"...
    std::string notAnLed;
};

struct LedClass {
    std::vector<LedClassEntry> entries;  // sorted by name
    std::string torch;                   // the LED a plain driver takes; empty when none
};

// Lists the folder; false, saying why (and with errno set), when it cannot
// be listed.
bool ReadLedClass(const std::string& folder, LedClass* leds, std::string* error);

// What the folder's entry is when it is no LED ("missing" when there is
// none); empty for an LED. The folder may be AT_FDCWD, for a path.
std::string WhyNotAnLed(int classFolder, const std::string& name);

}  // namespace lumivarden::lampd

#endif
