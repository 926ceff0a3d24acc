#include "diagnostics.h"

#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumivarden::host {

bool Diagnosing() {
    const char* value = std::getenv("LUMIVARDEN_DEBUG");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

void Diagnose(const char* format, ...) {
    if (!Diagnosing()) return;
    const int saved = errno;  // callers report errno after saying what failed
    // A reader that has gone (`2>&1 | head`) fails the write instead of ending
    // the launch. Asked here, as only diagnostics write to a pipe: the
    // device's socket is written with MSG_NOSIGNAL.
    static bool pipeIgnored = false;
    if (!pipeIgnored) signal(SIGPIPE, SIG_IGN);
    pipeIgnored = true;
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "%s: ", program_invocation_short_name);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    errno = saved;
}

}  // namespace lumivarden::host
