#include "posix_io.h"

#include <fcntl.h>

namespace lumivarden::host {

bool OpenStandardStreams() {
    for (;;) {
        const int fd = open("/dev/null", O_RDWR);  // a stream: kept across exec
        if (fd < 0) return false;
        if (fd > 2) {
            close(fd);
            return true;
        }
    }
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const char* from = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = RetryOnInterrupt([&] { return write(fd, from, size); });
        if (put < 0) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        from += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace lumivarden::host
