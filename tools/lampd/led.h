// One Linux LED class device, the lamp the driver switches: opened without
// being changed, then switched on and off, by its file or through logind.
#ifndef LUMIVARDEN_LAMPD_LED_H
#define LUMIVARDEN_LAMPD_LED_H

#include <optional>
#include <string>

#include "lamp.h"
#include "logind.h"

namespace lumivarden::lampd {

// How the LED's brightness is set: by writing its file, where the user may,
// else through logind, for an LED of the machine's own LED class only.
enum class LedWay { Direct, Logind };

struct Led {
    std::string folder;  // with its links followed: what names the LED for good
    std::string name;    // the folder's own name, as logind knows the LED
    unsigned onBrightness = 0;
    LedWay way = LedWay::Direct;
};

// Why an LED cannot be taken, with what the words for the user build on.
struct LedRefusal {
    std::string why;
    bool brightnessOutOfRange = false;  // the --brightness given fits no LED like it
    bool mayNotWrite = false;           // neither its file nor logind lets this user set it
};

// This user's display session's seat, asked of logind once, when first needed.
class SessionSeat {
  public:
    explicit SessionSeat(Logind& logind) : logind_(logind) {}
    // The seat, or nothing, saying why.
    const std::string* Get(std::string* why);

  private:
    Logind& logind_;
    bool asked_ = false;
    bool found_ = false;
    std::string seat_;
    std::string why_;
};

// How this user can set the LED of the folder (given as its path, and as its
// real folder and name; an LED, as WhyNotAnLed judges it), found without
// setting it: its file, if the user may
// write it; else logind, when the LED is one of the machine's LED class and
// logind would set it (the user's display session has a seat, in whose
// foreground it is, and the LED is on that seat). Nothing, saying why, when
// there is no way.
std::optional<LedWay> FindLedWay(const std::string& given, const Led& led, SessionSeat& seat,
                                 LedRefusal* refusal);

// Opens the LED whose folder is given, reads its maximum and finds a way to
// set it, changing nothing. The brightness for on is the maximum unless one
// is given, which must lie within 1..max.
bool OpenLed(const std::string& given, std::optional<unsigned> brightness, Logind& logind, Led* led,
             LedRefusal* refusal);

// Switches the LED; false, saying why, with the errno of a failed write in
// *cause (EBUSY while a camera holds the flash).
bool SetLed(const Led& led, Lamp lamp, Logind& logind, std::string* error, int* cause);

// The seat the machine's LED of that name is on, as udev says it: seat0 unless
// its database names another.
std::string LedSeat(const std::string& name);

}  // namespace lumivarden::lampd

#endif
