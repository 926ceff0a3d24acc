// The system-call patterns the host layer repeats: a call retried when a
// signal interrupts it, a whole buffer written, a whole file read, the
// standard streams made valid.
#ifndef LUMIVARDEN_POSIX_POSIX_IO_H
#define LUMIVARDEN_POSIX_POSIX_IO_H

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>
#include <version>

namespace lumivarden::host {

// Calls again while the call fails with EINTR.
template <class Call>
auto RetryOnInterrupt(Call call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

// Opens /dev/null on each of descriptors 0 to 2 that the caller left closed,
// so that no file or socket the program opens takes their place and receives
// what is meant for a stream; without /dev/null, a descriptor of the root
// folder that takes no reads or writes. One system call when all three are
// open. False when a number could not be held at all.
bool OpenStandardStreams();

// False, with errno set, when the descriptor stops taking bytes.
bool WriteAll(int fd, const void* data, std::size_t size);

// A regular file from its current offset to its end, as bytes in a string of
// any unit: *size of its bytes are the file's, and it has room for a unit
// more. `expected` is how many bytes are likely to come, so that a file of
// that size is read in one read, its room to spare telling its end; `spare`
// units more are kept free past the file's. The room is not filled first
// where the library can leave it unfilled: a launch would write every byte
// of its hive twice.
template <class String>
bool ReadAll(int fd, std::size_t expected, String* out, std::size_t* size, std::size_t spare = 0) {
    constexpr std::size_t unit = sizeof(typename String::value_type);
#ifdef __cpp_lib_string_resize_and_overwrite
    out->resize_and_overwrite(expected / unit + 1 + spare, [](auto*, std::size_t n) { return n; });
#else
    out->resize(expected / unit + 1 + spare);
#endif
    std::size_t done = 0;
    for (;;) {
        if (done == out->size() * unit) out->resize(2 * out->size());
        char* at = reinterpret_cast<char*>(out->data()) + done;
        const std::size_t room = out->size() * unit - done;
        const ssize_t got = RetryOnInterrupt([&] { return read(fd, at, room); });
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
        // Short of the room once all that was expected came: the end. (Linux
        // reads at most 2 GiB at a time, so a short read alone is not.)
        if (static_cast<std::size_t>(got) < room && done >= expected) break;
    }
    // An odd last byte's unit has one byte that no read filled: zeroed. (The
    // room always reaches past `done`; after an even count, the terminator
    // the resize writes lies there anyway.)
    static_assert(unit <= 2, "one byte of the last unit to zero at most");
    reinterpret_cast<char*>(out->data())[done] = 0;
    out->resize(done / unit + (done % unit != 0 ? 1 : 0));
    *size = done;
    return true;
}

}  // namespace lumivarden::host

#endif
