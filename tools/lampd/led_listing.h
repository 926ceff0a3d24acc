// --list-leds: what each entry of the class folder is and how this user can
// set it, found by reading alone: no LED is written, and logind is only asked
// about the user's session, never to set anything.
#ifndef LUMIVARDEN_LAMPD_LED_LISTING_H
#define LUMIVARDEN_LAMPD_LED_LISTING_H

#include <string>
#include <vector>

#include "logind.h"

namespace lumivarden::lampd {

struct LedListing {
    std::string name;
    std::string brightness;  // as the LED says it, "?" when it cannot be read, "-" for no LED
    std::string maximum;
    std::string way;     // how this user can set it, or what the entry is when no LED
    bool torch = false;  // the one a driver takes when none is named
};

// The entries of the class folder, sorted by name, the torch marked; false,
// saying why, when the folder cannot be listed.
bool ListLeds(const std::string& classFolder, Logind& logind, std::vector<LedListing>* leds,
              std::string* error);

}  // namespace lumivarden::lampd

#endif
