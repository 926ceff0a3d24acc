// The driver's command line: what it serves, which LED it switches, and the
// one-off requests (--list-leds, --help, --version).
#ifndef LUMIVARDEN_LAMPD_OPTIONS_H
#define LUMIVARDEN_LAMPD_OPTIONS_H

#include <optional>
#include <string>

#include "led_class.h"

namespace lumivarden::lampd {

struct Options {
    std::string deviceName = "CIF1:";
    std::string deviceDirectory;  // empty: the usual place for device sockets; else absolute
    std::string logPath;          // empty: no request log
    std::string led;              // empty: the torch found in the class folder, if any
    bool noLed = false;           // no LED at all, the lamp only printed
    std::optional<unsigned> brightness;
    std::string ledClassFolder = DefaultLedClassFolder;
    bool restore = false;
    bool listLeds = false;
    bool help = false;
    bool version = false;
};

// Fills the options from the command line: each option's value follows '='
// or comes as the next argument. On a mistake, says what is wrong.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);

extern const char* const UsageText;

}  // namespace lumivarden::lampd

#endif
