#include "pid_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix_io.h"

namespace lumivarden::lampd {

LockResult TakePidLock(const std::string& path, host::FileDescriptor* lock, long* holder,
                       std::string* error) {
    host::FileDescriptor fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.ok()) {
        *error = path + ": cannot open the lock: " + std::strerror(errno);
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
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd.get(), 0) != 0 || pwrite(fd.get(), pid.data(), pid.size(), 0) < 0) {
        *error = path + ": cannot write to the lock: " + std::strerror(errno);
        return LockResult::Failed;
    }
    *lock = std::move(fd);
    return LockResult::Taken;
}

bool ClaimForDriver(const std::string& path, host::FileDescriptor* lock, const std::string& doing,
                    const std::string& how, std::string* error) {
    long holder = 0;
    switch (TakePidLock(path, lock, &holder, error)) {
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
