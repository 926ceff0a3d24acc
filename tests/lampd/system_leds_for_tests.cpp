// The tests' build of the driver: the folders a test names stand for the
// machine's LED class, udev database and lock folder, so that no test reaches
// a real LED, through logind or otherwise, nor locks one.
#include <cstdlib>

#include "system_leds.h"

namespace lumivarden::lampd {
namespace {

std::string Named(const char* variable, const char* otherwise) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

}  // namespace

const SystemLeds& TheSystemLeds() {
    // No class unless named: then no LED is the machine's, and logind is never asked to set one.
    static const SystemLeds leds{Named("LUMIVARDEN_TEST_LED_CLASS", ""),
                                 Named("LUMIVARDEN_TEST_UDEV_DATA", ""),
                                 Named("LUMIVARDEN_TEST_LOCK_DIR", "/tmp")};
    return leds;
}

}  // namespace lumivarden::lampd
