#include "led_choice.h"

#include <cerrno>

#include "led_class.h"

namespace lumivarden::lampd {
namespace {

LedChoice TakeNamed(const Options& options, Logind& logind) {
    // With a slash it is a path used as it stands; "white:torch" alone is looked up in the class
    // folder.
    const bool isPath = options.led.find('/') != std::string::npos;
    const std::string given = isPath ? options.led : options.ledClassFolder + "/" + options.led;
    TakenLed taken;
    LedRefusal refusal;
    std::string held;
    if (!OpenLed(given, options.brightness, logind, &taken.led, &refusal)) {
        // This matches OpenLed's wording exactly, so the two must change together.
        if (!isPath && refusal.why == given + ": no such LED") refusal.why += " (see --list-leds)";
        return LedRefused{refusal.why, refusal.mayNotWrite};
    }
    // The lock goes by the real folder, which OpenLed has to fill in first.
    if (!taken.lock.Claim(taken.led.folder, &held)) return LedRefused{held};
    return taken;
}

LedChoice TakeTorch(const Options& options, Logind& logind) {
    LedClass leds;
    std::string why;
    const bool listed = ReadLedClass(options.ledClassFolder, &leds, &why);
    // A missing class folder is let through: leds.torch is then still empty, and the next test
    // answers.
    if (!listed && errno != ENOENT) return StandIn{why, true};
    if (leds.torch.empty()) {
        return StandIn{"no torch or flash LED in " + options.ledClassFolder, true};
    }
    TakenLed taken;
    taken.found = true;
    LedRefusal refusal;
    if (!OpenLed(options.ledClassFolder + "/" + leds.torch, options.brightness, logind, &taken.led,
                 &refusal)) {
        if (refusal.brightnessOutOfRange) return LedRefused{refusal.why};
        return StandIn{"the torch " + leds.torch + " cannot be switched: " + refusal.why};
    }
    if (!taken.lock.Claim(taken.led.folder, &why)) {
        return StandIn{"the torch " + leds.torch + " cannot be switched: " + why};
    }
    return taken;
}

}  // namespace

LedChoice ChooseLed(const Options& options, Logind& logind) {
    if (options.noLed) return StandIn{"no LED (--no-led)"};
    return options.led.empty() ? TakeTorch(options, logind) : TakeNamed(options, logind);
}

}  // namespace lumivarden::lampd
