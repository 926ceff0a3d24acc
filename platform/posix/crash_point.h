// The steps of a durable replace (durable_replace.h), in order. The crash and fault tests' build of
// the program can die at a step, as a power cut would stop it, or make the step fail, as a full
// disk or a failing device would. Every other build, the shipped program among them, compiles both
// away: no call, no symbol.
#ifndef LUMIVARDEN_POSIX_CRASH_POINT_H
#define LUMIVARDEN_POSIX_CRASH_POINT_H

namespace lumivarden::host {

enum class WriteStep {
    OpenTemp,
    WriteTemp,
    SyncTemp,
    CloseTemp,
    Rename,
    SyncFolder,
};

// The steps' names, in their order, as LUMIVARDEN_CRASH_AT and
// LUMIVARDEN_FAIL_AT name them.
inline constexpr const char* WriteStepNames[] = {"temp-open",  "temp-write", "temp-sync",
                                                 "temp-close", "rename",     "folder-sync"};

// What each step does, as a failure says it.
inline constexpr const char* WriteStepTexts[] = {
    "creating the temporary file",
    "writing the temporary file",
    "flushing the temporary file",
    "closing the temporary file",
    "renaming the temporary file into place",
    "flushing the folder, after the new file took the old one's place",
};

#ifdef LUMIVARDEN_CRASH_POINTS
// Dies here when LUMIVARDEN_CRASH_AT names the step.
void CrashPoint(WriteStep step);

// Whether the step is to fail with EIO: LUMIVARDEN_FAIL_AT names it.
bool InjectedFailure(WriteStep step);
#else
inline void CrashPoint(WriteStep) {}

inline bool InjectedFailure(WriteStep) {
    return false;
}
#endif

}  // namespace lumivarden::host

#endif
