#include "pid_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix_io.h"

namespace lumivarden::lampd {
namespace {

// In a folder every user writes to, a file is opened as it is before it is
// made (the kernel's protected_regular refuses O_CREAT on another user's
// file there), and made writable by all, whatever the umask, so that whoever
// holds it next can write their process id.
host::FileDescriptor OpenLockFile(const std::string& path, LockScope scope) {
    constexpr int Flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (scope == LockScope::ThisUser)
        return host::FileDescriptor(open(path.c_str(), Flags | O_CREAT, 0600));
    for (;;) {
        host::FileDescriptor fd(open(path.c_str(), Flags));
        if (fd.ok() || errno != ENOENT) return fd;
        fd = host::FileDescriptor(open(path.c_str(), Flags | O_CREAT | O_EXCL, 0666));
        if (fd.ok()) {
            if (fchmod(fd.get(), 0666) != 0) return host::FileDescriptor();
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
}

// Whether the path still names the locked file: a holder that let its lock go
// may have removed it after we opened it.
bool StillNamed(const std::string& path, int fd) {
    struct stat named {};
    struct stat held {};
    return stat(path.c_str(), &named) == 0 && fstat(fd, &held) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

}  // namespace

LockResult TakePidLock(const std::string& path, LockScope scope, host::FileDescriptor* lock,
                       long* holder, std::string* error) {
    for (;;) {
        host::FileDescriptor fd = OpenLockFile(path, scope);
        struct stat info {};
        if (!fd.ok() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            *error = path + ": cannot open the lock: " +
                     (fd.ok() ? std::string("not a regular file") : std::strerror(errno));
            return LockResult::Failed;
        }
        if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) {
                *error = path + ": cannot lock: " + std::strerror(errno);
                return LockResult::Failed;
            }
            char text[24] = {};
            const ssize_t got = pread(fd.get(), text, sizeof text - 1, 0);
            *holder = got > 0 ? std::strtol(text, nullptr, 10) : 0;
            return LockResult::Held;
        }
        if (!StillNamed(path, fd.get())) continue;
        const std::string pid = std::to_string(getpid()) + "\n";
        if (ftruncate(fd.get(), 0) != 0 || pwrite(fd.get(), pid.data(), pid.size(), 0) < 0) {
            *error = path + ": cannot write to the lock: " + std::strerror(errno);
            return LockResult::Failed;
        }
        *lock = std::move(fd);
        return LockResult::Taken;
    }
}

bool ClaimForDriver(const std::string& path, LockScope scope, host::FileDescriptor* lock,
                    const std::string& doing, const std::string& how, std::string* error) {
    long holder = 0;
    switch (TakePidLock(path, scope, lock, &holder, error)) {
        case LockResult::Taken:
            return true;
        case LockResult::Held:
            *error = "another driver" +
                     (holder > 0 ? " (pid " + std::to_string(holder) + ")" : std::string()) +
                     " already " + doing + "; stop it first" + how;
            return false;
        case LockResult::Failed:
            return false;
    }
    return false;
}

}  // namespace lumivarden::lampd
