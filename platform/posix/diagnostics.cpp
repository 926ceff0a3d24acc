#include "diagnostics.h"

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
    std::va_list arguments;
    va_start(arguments, format);
    std::fprintf(stderr, "%s: ", program_invocation_short_name);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
    errno = saved;
}

}  // namespace lumivarden::host
