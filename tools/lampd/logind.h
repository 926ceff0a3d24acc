// Setting an LED's brightness through logind, which lets the user of a
// session do so without root and without any rule or group: the way desktop
// backlight tools take. A user service is not in a session itself, so the
// user's display session is the one asked.
#ifndef LUMIVARDEN_LAMPD_LOGIND_H
#define LUMIVARDEN_LAMPD_LOGIND_H

#include <string>

namespace lumivarden::lampd {

// Whether logind names a display session of this user; false, saying why,
// when there is none or logind cannot be asked. The system bus is
// $DBUS_SYSTEM_BUS_ADDRESS, else the usual one.
bool HasDisplaySession(std::string* error);

// Sets the brightness of the LED of that name (as in /sys/class/leds) through
// the user's display session; false, with the reason, when there is none or
// logind refuses.
bool SetBrightnessThroughLogind(const std::string& led, unsigned brightness, std::string* error);

}  // namespace lumivarden::lampd

#endif
