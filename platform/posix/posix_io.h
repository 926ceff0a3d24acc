// The system-call patterns the host layer repeats: a call retried when a
// signal interrupts it, a whole buffer written, a whole file read.
#ifndef LUMIVARDEN_POSIX_POSIX_IO_H
#define LUMIVARDEN_POSIX_POSIX_IO_H

#include <cerrno>
#include <cstddef>
#include <string>

namespace lumivarden::host {

// Calls again while the call fails with EINTR.
template <class Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// False, with errno set, when the descriptor stops taking bytes.
bool WriteAll(int fd, const char* data, std::size_t size);

// The file from its current offset to its end, appended to *out; `expected`
// is how much is likely to come, so a file of that size is read without
// growing the buffer twice.
bool ReadAll(int fd, std::size_t expected, std::string* out);

}  // namespace lumivarden::host

#endif
