// What the host layer did and why a call failed, said on standard error when
// LUMIVARDEN_DEBUG is set, as Wine has WINEDEBUG and git GIT_TRACE. The
// system itself shows nothing; this is the platform's own channel, silent
// unless asked.
#ifndef LUMIVARDEN_POSIX_DIAGNOSTICS_H
#define LUMIVARDEN_POSIX_DIAGNOSTICS_H

namespace lumivarden::host {

// Whether LUMIVARDEN_DEBUG is set to anything but "" or "0".
bool Diagnosing();

// One line, after the program's name.
void Diagnose(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lumivarden::host

#endif
