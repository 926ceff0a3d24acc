/*
 * Makes both hooks inert, so a hive write meets only real failures.
 */
#include "crash_point.h"

namespace lumivarden::host {

void CrashPoint(WriteStep) {}

bool InjectedFailure(WriteStep) {
    return false;
}

}  // namespace lumivarden::host
