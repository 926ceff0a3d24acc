// The steps of a hive write, in order. A test build can make the process die
// at a step, as a power cut would stop it, or make the step fail, as a full
// disk or a failing device would; release builds compile both away.
#ifndef LUMIVARDEN_POSIX_REGISTRY_CRASH_POINT_H
#define LUMIVARDEN_POSIX_REGISTRY_CRASH_POINT_H

namespace lumivarden::host {

enum class WriteStep {
    OpenTemp,    // "temp-open"
    WriteTemp,   // "temp-write": a crash here leaves half the bytes written
    SyncTemp,    // "temp-sync"
    CloseTemp,   // "temp-close"
    Rename,      // "rename"
    SyncFolder,  // "folder-sync"
};

// Dies here when LUMIVARDEN_CRASH_AT names the step.
void CrashPoint(WriteStep step);

// Whether the step is to fail with EIO: LUMIVARDEN_FAIL_AT names it.
bool InjectedFailure(WriteStep step);

}  // namespace lumivarden::host

#endif
