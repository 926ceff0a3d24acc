// The crash and fault tests' crash points and failures, chosen by name in
// LUMIVARDEN_CRASH_AT and LUMIVARDEN_FAIL_AT.
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "crash_point.h"

namespace lumivarden::host {
namespace {

bool Chosen(const char* variable, WriteStep step) {
    const char* chosen = std::getenv(variable);
    return chosen != nullptr && std::strcmp(chosen, WordsOf(step).name) == 0;
}

}  // namespace

void CrashPoint(WriteStep step) {
    if (Chosen("LUMIVARDEN_CRASH_AT", step)) raise(SIGKILL);
}

bool InjectedFailure(WriteStep step) {
    if (!Chosen("LUMIVARDEN_FAIL_AT", step)) return false;
    errno = EIO;
    return true;
}

}  // namespace lumivarden::host
