// Setting an LED's brightness through logind, which lets the user of a
// session do so without root and without any rule or group: the way desktop
// backlight tools take. A user service is not in a session itself, so the
// user's display session is the one asked. The system bus is
// $DBUS_SYSTEM_BUS_ADDRESS, else the usual one.
#ifndef LUMIVARDEN_LAMPD_LOGIND_H
#define LUMIVARDEN_LAMPD_LOGIND_H

#include <chrono>
#include <string>

namespace lumivarden::lampd {

// logind as this driver asks it. After an exchange that did not end within a
// second, neither the bus nor logind is asked again for a while, so that the
// presses queued behind it fail at once.
class Logind {
  public:
    // The seat of this user's display session, whose LEDs logind lets the
    // user set while the session is in the foreground; false, saying why,
    // when there is no such session or logind cannot be asked. Asks, sets
    // nothing.
    bool FindSeat(std::string* seat, std::string* error);

    // Sets the brightness of the LED of that name in the machine's LED class
    // through the user's display session; false, with the reason, when there
    // is none or logind refuses.
    bool SetBrightness(const std::string& led, unsigned brightness, std::string* error);

  private:
    using Clock = std::chrono::steady_clock;
    friend class Exchange;
    bool MayAsk(std::string* error) const;
    std::string KeepQuiet(const std::string& why);

    Clock::time_point quietUntil_;
    std::string quietReason_;
};

}  // namespace lumivarden::lampd

#endif
