#include "posix_io.h"

#include <fcntl.h>
#include <poll.h>

namespace lumivarden::host {

bool OpenStandardStreams() {
    // One poll tells which are closed (POLLNVAL), as musl checks them.
    pollfd streams[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    if (RetryOnInterrupt([&] { return poll(streams, 3, 0); }) < 0) return false;
    for (const pollfd& stream : streams) {
        if ((stream.revents & POLLNVAL) == 0) continue;
        // The lowest free number, this one, as the lower ones are open by now;
        // a stream, so kept across exec. Without /dev/null, the root folder
        // as a mere place, on which every read and write fails: the number
        // is held all the same.
        int fd = open("/dev/null", O_RDWR);
        if (fd < 0) fd = open("/", O_PATH);
        if (fd != stream.fd) {
            if (fd >= 0) close(fd);
            return false;
        }
    }
    return true;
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
