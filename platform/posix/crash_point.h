// The steps of a hive write, in order. The crash and fault tests' build of the
// program can die at a step, as a power cut would stop it, or make the step
// fail, as a full disk or a failing device would. Every other build, the
// shipped program among them, compiles both away: no call, no symbol.
#ifndef LUMIVARDEN_POSIX_CRASH_POINT_H
#define LUMIVARDEN_POSIX_CRASH_POINT_H

namespace lumivarden::host {

enum class WriteStep {
    OpenTemp,
    WriteTemp,  // a crash here leaves half the bytes written
    SyncTemp,
    CloseTemp,
    Rename,
    SyncFolder,
};

// The steps' names, in their order, as LUMIVARDEN_CRASH_AT and
// LUMIVARDEN_FAIL_AT name them.
inline constexpr const char* WriteStepNames[] = {"temp-open",  "temp-write", "temp-sync",
                                                 "temp-close", "rename",     "folder-sync"};

#ifdef LUMIVARDEN_CRASH_POINTS
inline constexpr bool CrashPointsBuilt = true;

// Dies here when LUMIVARDEN_CRASH_AT names the step.
void CrashPoint(WriteStep step);

// Whether the step is to fail with EIO: LUMIVARDEN_FAIL_AT names it.
bool InjectedFailure(WriteStep step);
#else
inline constexpr bool CrashPointsBuilt = false;

inline void CrashPoint(WriteStep) {}

inline bool InjectedFailure(WriteStep) {
    return false;
}
#endif

}  // namespace lumivarden::host

#endif
