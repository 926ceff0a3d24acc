// A Linux LED class device (/sys/class/leds/NAME): the lamp the stand-in
// driver switches when asked to drive a real one.
#ifndef LUMIVARDEN_LAMPD_LED_H
#define LUMIVARDEN_LAMPD_LED_H

#include <optional>
#include <string>
#include <vector>

namespace lumivarden::lampd {

constexpr const char* DefaultLedClassFolder = "/sys/class/leds";

// What lets a user switch an LED without root, said when it can be written
// neither way.
extern const char* const LedPermissionHint;

// How the LED's brightness is set: by writing its file, where the user may,
// else through logind's display session of the user.
enum class LedWay { Direct, Logind };

struct Led {
    std::string folder;  // with its links followed: what names the LED for good
    std::string name;    // the folder's own name, as logind knows the LED
    unsigned onBrightness = 0;
    LedWay way = LedWay::Direct;
};

// Finds the LED by name in the class folder, or by path when the name holds a
// '/', reads its maximum, and finds a way to set it without changing it: its
// file if the user may write it, else logind, asked to set the brightness the
// LED has. The brightness for "on" is the maximum unless one is given, which
// must lie within 1..max.
bool OpenLed(const std::string& nameOrPath, const std::string& classFolder,
             std::optional<unsigned> brightness, Led* led, std::string* error);

// The torch a phone or laptop has, which the driver takes when no LED is
// named: of the class folder's LEDs whose function (the name's last ':'
// field, or the whole name) is "torch" or "flash", optionally with "-N" (the
// kernel's enumerator), the best by torch before flash, a plain name before a
// numbered one, the colour white (the field before the function) before
// others, the lower number, then the name. "white:flash_1", the kernel's
// rename of a clashing name, is none. Empty when there is none.
std::string FindTorch(const std::string& classFolder);

// Switches the LED; on failure, says why (a torch the camera holds, busy,
// among the reasons).
bool SetLed(const Led& led, bool on, std::string* error);

// "written directly" or "set through logind".
const char* DescribeWay(LedWay way);

struct LedListing {
    std::string name;
    std::string brightness;  // as the LED says it, or "?"
    std::string maximum;
    std::string way;     // how this user can set it
    bool torch = false;  // the one a driver takes when none is named
};

// The LEDs of the class folder, sorted by name, the torch marked.
bool ListLeds(const std::string& classFolder, std::vector<LedListing>* leds, std::string* error);

}  // namespace lumivarden::lampd

#endif
