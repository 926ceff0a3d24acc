// A build without libsystemd for its target: the driver writes an LED only
// where the user may write it, and says why logind is not asked.
#include "logind.h"

namespace lumivarden::lampd {
namespace {

constexpr const char* NotBuilt =
    "this build cannot ask logind: libsystemd was not found for its target when it was "
    "configured";

}  // namespace

bool Logind::FindSeat(std::string*, std::string* error) {
    *error = NotBuilt;
    return false;
}

bool Logind::SetBrightness(const std::string&, unsigned, std::string* error) {
    *error = NotBuilt;
    return false;
}

}  // namespace lumivarden::lampd
