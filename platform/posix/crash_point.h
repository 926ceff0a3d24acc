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
    Count,  // the number of steps, not a step
};

// Each step's name, as LUMIVARDEN_CRASH_AT and LUMIVARDEN_FAIL_AT name it, and
// what it does, as a failure says it.
struct WriteStepWords {
    WriteStep step;
    const char* name;
    const char* text;
};
inline constexpr WriteStepWords WriteSteps[] = {
    {WriteStep::OpenTemp, "temp-open", "creating the temporary file"},
    {WriteStep::WriteTemp, "temp-write", "writing the temporary file"},
    {WriteStep::SyncTemp, "temp-sync", "flushing the temporary file"},
    {WriteStep::CloseTemp, "temp-close", "closing the temporary file"},
    {WriteStep::Rename, "rename", "renaming the temporary file into place"},
    {WriteStep::SyncFolder, "folder-sync",
     "flushing the folder, after the new file took the old one's place"},
};

constexpr bool EveryStepInItsPlace() {
    int at = 0;
    for (const WriteStepWords& words : WriteSteps) {
        if (static_cast<int>(words.step) != at++) return false;
    }
    return at == static_cast<int>(WriteStep::Count);
}
static_assert(EveryStepInItsPlace(), "WriteSteps holds each step once, in the enum's order");

constexpr const WriteStepWords& WordsOf(WriteStep step) {
    return WriteSteps[static_cast<int>(step)];
}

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
