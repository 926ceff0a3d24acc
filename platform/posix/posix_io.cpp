#include "posix_io.h"

#include <unistd.h>

namespace lumivarden::host {

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = RetryOnInterrupt([&] { return write(fd, data, size); });
        if (put < 0) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool ReadAll(int fd, std::size_t expected, std::string* out) {
    // One byte more than expected, so that a file of that size ends in one
    // read and a grown one is seen.
    std::size_t done = out->size();
    out->resize(done + expected + 1);
    for (;;) {
        if (done == out->size()) out->resize(2 * out->size());
        const ssize_t got =
            RetryOnInterrupt([&] { return read(fd, out->data() + done, out->size() - done); });
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    out->resize(done);
    return true;
}

}  // namespace lumivarden::host
