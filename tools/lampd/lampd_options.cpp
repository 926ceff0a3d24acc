/*
 * Holds the usage text and turns the command line into Options. The environment is read first, so
 * that an option can override it; a loop then stores the arguments as they come, and the checks
 * after it weigh the values against one another, whatever their order was. On failure the error
 * holds the reason and the options may be partly filled, so they are of use only after a true
 * result.
 */
#include "lampd_options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "device_directory.h"

namespace lumivarden::lampd {

// Kept in step by hand with the two option tables in ParseOptions: a row added there does not
// appear here by itself.
const char* const UsageText =
    "Usage: lumivarden-lampd [OPTION]...\n"
    "       lumivarden-lampd --list-leds [--led-class-dir=DIR]\n"
    "\n"
    "Serves the lamp device (\"CIF1:\") to lumivarden as a Unix socket in the device\n"
    "folder, prints \"lamp on\" or \"lamp off\" each time the lamp is set, and\n"
    "switches a Linux LED: the one named, else the torch it finds (an LED whose\n"
    "function is torch or flash, as phones have).\n"
    "\n"
    "  --name=DEVICE        the device name to serve (default CIF1:)\n"
    "  --device-dir=DIR     the device folder (default $LUMIVARDEN_DEVICE_DIR, else\n"
    "                       $XDG_RUNTIME_DIR/lumivarden/devices, else "
    "/tmp/lumivarden-UID/devices)\n"
    "  --log=FILE           append every request and its status to FILE\n"
    "  --led=NAME|PATH      switch this LED: a name under the LED class folder, or\n"
    "                       the path of an LED folder; on writes its max_brightness, off 0\n"
    "                       (default: the torch found in the class folder, if any; while\n"
    "                       there is none, a press looks again, at most once a second)\n"
    "  --no-led             switch no LED, even where there is a torch: only print the lamp\n"
    "  --brightness=N       write N instead of max_brightness for on\n"
    "  --led-class-dir=DIR  the LED class folder (default $LUMIVARDEN_LED_CLASS_DIR,\n"
    "                       else /sys/class/leds)\n"
    "  --restore            at start, put the lamp back in the mode last asked for\n"
    "  --list-leds          list the LEDs: brightness, maximum, how they can be written,\n"
    "                       and which is the torch the driver takes\n"
    "  --version            print the version\n"
    "  --help               show this text\n"
    "\n"
    "An LED of /sys/class/leds this user may not write is set through logind, for\n"
    "the user of a desktop's session in the foreground of the LED's seat; an LED of\n"
    "another folder only by its file. Else the udev rule the package ships lets the\n"
    "group video write LEDs: join it (usermod -aG video \"$USER\") and log in again.\n"
    "One driver switches an LED, whichever user started it.\n"
    "\n"
    "An option's value follows '=' or comes as the next argument. Stops on SIGINT,\n"
    "SIGTERM or SIGHUP. LUMIVARDEN_DEBUG=1 makes lumivarden say why a press did\n"
    "nothing; man lumivarden-lampd says more.\n";

namespace {

// Whether the argument is the option, bare or with "=value".
bool Is(const char* argument, const char* option, const char** value) {
    const std::size_t length = std::strlen(option);
    if (std::strncmp(argument, option, length) != 0) return false;
    // A bare option gives a null value, which differs from "--log=", where the value is an empty
    // string.
    if (argument[length] == '\0') {
        *value = nullptr;
        return true;
    }
    // A matching start is not enough: "--led-class-dir=x" begins with "--led", but '-' follows, so
    // it is not taken for that option.
    if (argument[length] != '=') return false;
    *value = argument + length + 1;
    return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    // Where a unit's drop-in may point the driver, so that its own ExecStart runs.
    if (const char* folder = std::getenv("LUMIVARDEN_LED_CLASS_DIR"); folder && *folder != '\0') {
        // An empty variable counts as unset and leaves the folder as it was.
        options->ledClassFolder = folder;
    }
    // A flag can only turn its target on, so repeating one changes nothing, and two names may
    // share a target, as "--help" and "-h" do.
    struct Flag {
        const char* name;
        bool* set;
    };
    const Flag flags[] = {{"--restore", &options->restore},
                          {"--no-led", &options->noLed},
                          {"--list-leds", &options->listLeds},
                          {"--help", &options->help},
                          {"-h", &options->help},
                          {"--version", &options->version}};
    // Kept as text until the loop ends, so only the last one given is judged: "--brightness=x
    // --brightness=5" yields 5. It also records whether the option was given at all.
    std::optional<std::string> brightness;
    // Each row sets one of the two pointers and leaves the other null.
    struct Valued {
        const char* name;
        std::string* target;
        std::optional<std::string>* optional;
    };
    const Valued valued[] = {{"--name", &options->deviceName, nullptr},
                             {"--device-dir", &options->deviceDirectory, nullptr},
                             {"--log", &options->logPath, nullptr},
                             {"--led", &options->led, nullptr},
                             {"--led-class-dir", &options->ledClassFolder, nullptr},
                             {"--brightness", nullptr, &brightness}};
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        const char* value = nullptr;
        bool known = false;
        for (const Flag& flag : flags) {
            if (!Is(argument, flag.name, &value)) continue;
            // Even an empty value is refused: "--help=" stops here.
            if (value != nullptr) {
                *error = std::string("option '") + flag.name + "' takes no value";
                return false;
            }
            *flag.set = known = true;
        }
        for (const Valued& option : valued) {
            // Once an option has matched, the remaining rows are passed over, and so is this whole
            // table after a flag.
            if (known || !Is(argument, option.name, &value)) continue;
            known = true;
            // The next argument is taken whatever it looks like: "--log --restore" names a log
            // file "--restore". Advancing i keeps the outer loop from reading that argument again
            // as an option.
            if (value == nullptr) value = i + 1 < argc ? argv[++i] : nullptr;
            if (value == nullptr || *value == '\0') {
                *error = std::string("option '") + option.name + "' needs a value";
                return false;
            }
            if (option.target != nullptr) *option.target = value;
            if (option.optional != nullptr) *option.optional = value;
        }
        // Plain words end here too, as no operand is accepted: a lone "CIF1:" is reported as an
        // unknown option.
        if (!known) {
            *error = std::string("unknown option '") + argument + "'";
            return false;
        }
    }
    if (brightness) {
        const char* end = brightness->data() + brightness->size();
        unsigned value = 0;
        const auto [at, failure] = std::from_chars(brightness->data(), end, value);
        // Only digits that fit an unsigned pass: "-5" and "12x" fail the character check, while
        // "99999999999" has digits alone but overflows, which from_chars reports. "0" is accepted.
        if (brightness->find_first_not_of("0123456789") != std::string::npos ||
            failure != std::errc() || at != end) {
            *error = "--brightness takes a whole number, not '" + *brightness + "'";
            return false;
        }
        if (options->noLed) {
            *error = "--brightness goes with an LED, not with --no-led";
            return false;
        }
        options->brightness = value;
    }
    // The loop refuses empty values, so an empty string here can stand for an option that was not
    // given.
    if (options->noLed && !options->led.empty()) {
        *error = "--led and --no-led ask for opposite things";
        return false;
    }
    // The class folder is not among the refused options, since it says which LEDs to list.
    if (options->listLeds && (options->noLed || !options->led.empty() || brightness)) {
        *error = "--list-leds lists every LED: it takes no --led, --no-led or --brightness";
        return false;
    }
    // As a relative value of LUMIVARDEN_DEVICE_DIR is ignored.
    if (!options->deviceDirectory.empty() && options->deviceDirectory[0] != '/') {
        *error = "--device-dir takes an absolute path, not '" + options->deviceDirectory + "'";
        return false;
    }
    // Each byte is widened by itself, with no decoding of UTF-8. The name must come back from
    // SocketName unchanged, so one that it would alter is refused rather than served under another
    // spelling. A default name passes through the same check.
    const std::u16string wideName(options->deviceName.begin(), options->deviceName.end());
    if (device::SocketName(wideName) != options->deviceName) {
        *error = "'" + options->deviceName +
                 "' cannot be a device name (printable ASCII without '/', up to 64 characters)";
        return false;
    }
    return true;
}

}  // namespace lumivarden::lampd
