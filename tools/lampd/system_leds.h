// The machine's own LEDs as every driver of every user sees them: the LED
// class folder whose LEDs logind switches by name, the udev database that
// gives each LED's seat, and the folder where drivers lock the LEDs they
// switch. The shipped driver knows only the machine's (system_leds.cpp); the
// tests' build of it declares folders of their own in its place.
#ifndef LUMIVARDEN_LAMPD_SYSTEM_LEDS_H
#define LUMIVARDEN_LAMPD_SYSTEM_LEDS_H

#include <string>

namespace lumivarden::lampd {

struct SystemLeds {
    std::string classFolder;  // /sys/class/leds
    std::string udevData;     // /run/udev/data
    std::string lockFolder;   // /run/lock where every user may write there, else /tmp
};

const SystemLeds& TheSystemLeds();

}  // namespace lumivarden::lampd

#endif
