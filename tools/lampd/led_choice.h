// Which LED the driver switches: the one named; else the torch of the class
// folder; else none, the driver standing in and only printing the lamp.
#ifndef LUMIVARDEN_LAMPD_LED_CHOICE_H
#define LUMIVARDEN_LAMPD_LED_CHOICE_H

#include <string>
#include <variant>

#include "lampd_options.h"
#include "led.h"
#include "led_lock.h"
#include "logind.h"

namespace lumivarden::lampd {

// An LED, with its way, and its lock held.
struct TakenLed {
    Led led;
    LedLock lock;
    bool found = false;  // the torch found, not the LED named
};

// No LED: why. While no torch is found, one may come (a module loaded late).
struct StandIn {
    std::string why;
    bool lookAgain = false;
};

// The LED named, or the --brightness given, cannot be had: the driver stops.
struct LedRefused {
    std::string why;
    bool mayNotWrite = false;  // the user lacks the right to set it
};

using LedChoice = std::variant<TakenLed, StandIn, LedRefused>;

LedChoice ChooseLed(const Options& options, Logind& logind);

}  // namespace lumivarden::lampd

#endif
