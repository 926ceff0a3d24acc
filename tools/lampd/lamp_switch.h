// What a press switches: the LED the driver took, or nothing while it stands
// in, when a press looks again for a torch that may have come (no more than
// once a second); and the lamp's setting kept for --restore. The words the
// user reads of the LED are made here, from the reasons below it.
#ifndef LUMIVARDEN_LAMPD_LAMP_SWITCH_H
#define LUMIVARDEN_LAMPD_LAMP_SWITCH_H

#include <chrono>
#include <string>

#include "lamp.h"
#include "lampd_options.h"
#include "led_choice.h"
#include "logind.h"

namespace lumivarden::lampd {

class LampSwitch {
  public:
    explicit LampSwitch(const Options& options);

    // Takes the LED; false, saying why, when the driver is to stop. What the
    // start line says of it.
    bool Start(std::string* said, std::string* error);

    // Sets the lamp and keeps its setting; false, saying why, when the LED
    // could not be set.
    bool Set(Lamp lamp, std::string* error);

    // Puts the lamp back as it was last asked for; what the start line then says.
    std::string Restore();

  private:
    using Clock = std::chrono::steady_clock;
    void LookAgain();

    const Options& options_;
    Logind logind_;
    LedChoice choice_;
    std::string statePath_;
    Clock::time_point lastLook_;
};

}  // namespace lumivarden::lampd

#endif
