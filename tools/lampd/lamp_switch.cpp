#include "lamp_switch.h"

#include <cerrno>
#include <cstdio>

#include "lamp_state.h"

namespace lumivarden::lampd {
namespace {

// What lets a user switch an LED without root, said when it can be set
// neither way.
constexpr const char* LedPermissionHint =
    "logind lets the user of the desktop's session set an LED of /sys/class/leds; elsewhere "
    "the udev rule 90-lumivarden-leds.rules lets the group 'video' write it: put it in "
    "/etc/udev/rules.d (the package puts it in /usr/lib/udev/rules.d), then run 'sudo udevadm "
    "control --reload', 'sudo udevadm trigger --action=add --subsystem-match=leds' and 'sudo "
    "usermod -aG video $USER', and log in again. LUMIVARDEN_DEBUG=1 lumivarden says why a press "
    "did nothing";

constexpr auto LookAgainEvery = std::chrono::seconds(1);

const char* DescribeWay(LedWay way) {
    return way == LedWay::Direct ? "written directly" : "set through logind";
}

// What the start line, or a later look, says of the choice.
std::string Describe(const LedChoice& choice) {
    if (const auto* taken = std::get_if<TakenLed>(&choice)) {
        return "LED " + taken->led.folder + (taken->found ? ", the torch found, " : ", ") +
               DescribeWay(taken->led.way);
    }
    if (const auto* standIn = std::get_if<StandIn>(&choice)) {
        return standIn->why + ", the lamp is printed";
    }
    const auto& refused = std::get<LedRefused>(choice);
    // The long hint follows only a refusal for want of permission; it would mislead after any
    // other.
    return refused.why + (refused.mayNotWrite ? std::string(". ") + LedPermissionHint : "");
}

void Say(const std::string& line) {
    std::fprintf(stderr, "lumivarden-lampd: %s\n", line.c_str());
}

}  // namespace

// Only a reference to the options is kept, so they must outlive the switch.
LampSwitch::LampSwitch(const Options& options)
    : options_(options), statePath_(LampStatePath(options.deviceName)) {}

bool LampSwitch::Start(std::string* said, std::string* error) {
    choice_ = ChooseLed(options_, logind_);
    lastLook_ = Clock::now();
    if (std::holds_alternative<LedRefused>(choice_)) {
        *error = Describe(choice_);
        return false;
    }
    *said = Describe(choice_);
    return true;
}

void LampSwitch::LookAgain() {
    const auto* standIn = std::get_if<StandIn>(&choice_);
    // Start counts as a look: a press 0.4 s after it returns here, one 1.2 s after it searches
    // again.
    if (standIn == nullptr || !standIn->lookAgain || Clock::now() - lastLook_ < LookAgainEvery) {
        return;
    }
    lastLook_ = Clock::now();
    LedChoice found = ChooseLed(options_, logind_);
    if (const auto* still = std::get_if<StandIn>(&found); still != nullptr && still->lookAgain) {
        return;
    }
    // Said before the move below, which may empty what was found.
    Say("looked again: " + Describe(found));
    choice_ = std::holds_alternative<LedRefused>(found)
                  ? LedChoice(StandIn{std::get<LedRefused>(found).why})
                  : std::move(found);
}

bool LampSwitch::Set(Lamp lamp, std::string* error) {
    LookAgain();
    if (const auto* taken = std::get_if<TakenLed>(&choice_)) {
        int cause = 0;
        // The LED comes first: when it cannot be set, the state file keeps the earlier setting.
        if (!SetLed(taken->led, lamp, logind_, error, &cause)) {
            if (cause == EBUSY) *error += " (a camera holds the flash; the next press tries again)";
            return false;
        }
    }
    std::string keeping;
    // Failing to keep the setting is only reported, since the LED has already been switched.
    if (!statePath_.empty() && !WriteLampState(statePath_, lamp, &keeping)) Say(keeping);
    return true;
}

std::string LampSwitch::Restore() {
    std::string refused;
    const auto lamp = ReadLampState(statePath_, &refused);
    if (!refused.empty()) Say("not restoring the lamp: " + refused);
    if (!lamp) return "";
    std::string why;
    int cause = 0;
    if (const auto* taken = std::get_if<TakenLed>(&choice_);
        taken != nullptr && !SetLed(taken->led, *lamp, logind_, &why, &cause)) {
        Say("cannot restore the lamp: " + why);
        return "";
    }
    std::printf("lamp %s\n", LampWord(*lamp));
    // Into a pipe or a file, stdout would otherwise hold the line back until its buffer filled.
    std::fflush(stdout);
    return std::string("; restored: ") + LampWord(*lamp);
}

}  // namespace lumivarden::lampd
