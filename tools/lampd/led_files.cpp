/*
 * Reads and writes the small number files of an LED, refusing whatever is not a regular file.
 * ReadLedNumber and WriteLedNumber both open through OpenRegular, which checks the file's kind
 * after opening it and words the error. Text read back passes through ParseLedNumber, which takes
 * a plain decimal number or nothing.
 */
#include "led_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "file_descriptor.h"
#include "posix_io.h"

namespace lumivarden::lampd {
namespace {

// Longer than any number an LED holds, even zero-padded: a file past it is no number.
constexpr std::size_t MaxNumberFile = 64;

// "a link" can only come from a mode read without following links, as NotARegularFile does.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Opens the file and checks what it is; false, saying why.
bool OpenRegular(int folder, const std::string& path, const char* name, int flags,
                 host::FileDescriptor* fd, std::string* error) {
    *fd = host::FileDescriptor(openat(folder, name, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // O_NOFOLLOW makes a link fail with ELOOP. O_NONBLOCK keeps a FIFO from holding up the driver:
    // opened for reading it succeeds at once and is caught by fstat below, opened for writing with
    // no reader it fails with ENXIO.
    struct stat info {};
    if (!fd->ok()) {
        const int cause = errno;  // ELOOP for a link, ENXIO for a FIFO nobody reads...
        const auto kind = NotARegularFile(folder, name);
        *error = kind ? path + ": is " + *kind + ", not an LED's file"
                      : path + ": cannot open: " + std::strerror(cause);
        // Put back because NotARegularFile makes a call of its own, and WriteLedNumber takes its
        // cause from errno.
        errno = cause;
        return false;
    }
    if (fstat(fd->get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = path + ": is " + KindOf(info.st_mode) + ", not an LED's file";
        return false;
    }
    return true;
}

}  // namespace

// One closing newline is allowed: "255\n" gives 255, while "", "-1", " 5", "12a" and a number too
// large for unsigned give nothing.
std::optional<unsigned> ParseLedNumber(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    unsigned number = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || text[0] < '0' || text[0] > '9' || failure != std::errc() ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::string> NotARegularFile(int folder, const char* name) {
    struct stat info {};
    // Nothing is returned for a file that cannot be examined too, so an empty answer does not
    // prove that a regular file is there.
    if (fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISREG(info.st_mode)) return std::nullopt;
    return std::string(KindOf(info.st_mode));
}

bool ReadLedNumber(int folder, const std::string& folderPath, const char* file, unsigned* number,
                   std::string* error) {
    const std::string path = folderPath + "/" + file;
    host::FileDescriptor fd;
    if (!OpenRegular(folder, path, file, O_RDONLY, &fd, error)) return false;
    // The extra byte shows when a file is too long: 64 bytes still count as a number's text, but a
    // 65th fills the buffer, ends the loop and is refused below.
    char text[MaxNumberFile + 1];
    std::size_t size = 0;
    for (;;) {
        const ssize_t got =
            host::RetryOnInterrupt([&] { return read(fd.get(), text + size, sizeof text - size); });
        if (got < 0) {
            *error = path + ": cannot read: " + std::strerror(errno);
            return false;
        }
        size += static_cast<std::size_t>(got);
        // A read may return less than the whole file, so only a read of 0 bytes or a full buffer
        // ends the loop.
        if (got == 0 || size == sizeof text) break;
    }
    const auto parsed = size <= MaxNumberFile ? ParseLedNumber({text, size}) : std::nullopt;
    if (!parsed) {
        *error = path + ": does not hold a number";
        return false;
    }
    *number = *parsed;
    return true;
}

bool WriteLedNumber(const std::string& path, unsigned number, int* cause, std::string* error) {
    host::FileDescriptor fd;
    const std::string text = std::to_string(number) + "\n";
    // O_TRUNC matters when the file is an ordinary one on disk: writing "0\n" over "255\n" without
    // it would leave "0\n5\n", which ParseLedNumber refuses.
    if (!OpenRegular(AT_FDCWD, path, path.c_str(), O_WRONLY | O_TRUNC, &fd, error)) {
        *cause = errno;
        return false;
    }
    if (!host::WriteAll(fd.get(), text.data(), text.size())) {
        *cause = errno;
        *error = path + ": cannot write: " + std::strerror(*cause);
        return false;
    }
    return true;
}

}  // namespace lumivarden::lampd
