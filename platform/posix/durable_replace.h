// One durable replace for every file the host layer and the driver keep, as
// git's lockfile is for git: under the folder's lock, a temporary file of its
// own beside the file, written in one go, flushed, renamed over the file, and
// the folder flushed. A crash or a power loss leaves the old file or the new.
//
// Inline, so that the crash and fault tests' seam (crash_point.h) is in the
// build that asks for it and nowhere else.
#ifndef LUMIVARDEN_POSIX_DURABLE_REPLACE_H
#define LUMIVARDEN_POSIX_DURABLE_REPLACE_H

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <ctime>

#include "crash_point.h"
#include "file_descriptor.h"
#include "posix_io.h"

namespace lumivarden::host {

constexpr int LockWaitMilliseconds = 5000;

// Holds an advisory lock on the folder itself for a scope, waiting up to
// LockWaitMilliseconds for another writer: no lock file for anyone to plant.
class FolderLock {
  public:
    explicit FolderLock(int folder) {
        timespec pause{0, 1000000};  // 1 ms, doubling up to 64 ms
        for (int waited = 0;; waited += static_cast<int>(pause.tv_nsec / 1000000)) {
            if (flock(folder, LOCK_EX | LOCK_NB) == 0) {
                folder_ = folder;
                return;
            }
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= LockWaitMilliseconds) return;
            nanosleep(&pause, nullptr);
            if (pause.tv_nsec < 64000000) pause.tv_nsec *= 2;
        }
    }
    ~FolderLock() {
        if (folder_ >= 0) flock(folder_, LOCK_UN);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return folder_ >= 0; }

  private:
    int folder_ = -1;
};

// Which step of a replace failed, and whether the new file had already taken
// the old one's place by then.
struct ReplaceFailure {
    const char* step = "";
    bool replaced = false;
};

// Replaces the folder's file `name` with the bytes, through `tempName`, which
// must be no other file's name. The caller holds the folder's lock. On
// failure, with errno set, says at which step; the temporary file is gone.
inline bool ReplaceFile(int folder, const char* name, const char* tempName, const char* bytes,
                        std::size_t size, ReplaceFailure* failed) {
    failed->step = "creating the temporary file";
    CrashPoint(WriteStep::OpenTemp);
    const auto openTemp = [&] {
        return InjectedFailure(WriteStep::OpenTemp)
                   ? -1
                   : openat(folder, tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    };
    FileDescriptor fd(openTemp());
    if (!fd.ok() && errno == EEXIST) {  // left by a writer that died; we hold the lock
        unlinkat(folder, tempName, 0);
        fd = FileDescriptor(openTemp());
    }
    if (!fd.ok()) return false;
    // Exactly 0600 whatever the umask: a file we cannot read back is lost to us.
    failed->step = "setting the temporary file's mode";
    bool written = fchmod(fd.get(), 0600) == 0;
    // One write; in two only where a crash is to land between them.
    const std::size_t first = CrashPointsBuilt ? size / 2 : size;
    if (written) failed->step = "writing the temporary file";
    written = written && WriteAll(fd.get(), bytes, first);
    CrashPoint(WriteStep::WriteTemp);
    written = written && !InjectedFailure(WriteStep::WriteTemp) &&
              (first == size || WriteAll(fd.get(), bytes + first, size - first));
    if (written) failed->step = "flushing the temporary file";
    CrashPoint(WriteStep::SyncTemp);
    written = written && !InjectedFailure(WriteStep::SyncTemp) && fsync(fd.get()) == 0;
    if (written) failed->step = "closing the temporary file";
    CrashPoint(WriteStep::CloseTemp);
    written = written && !InjectedFailure(WriteStep::CloseTemp) && close(fd.release()) == 0;
    if (written) failed->step = "renaming the temporary file into place";
    CrashPoint(WriteStep::Rename);
    if (!written || InjectedFailure(WriteStep::Rename) ||
        renameat(folder, tempName, folder, name) != 0) {
        const int error = errno;
        unlinkat(folder, tempName, 0);
        errno = error;
        return false;
    }
    // The rename lasts only once the folder is on disk.
    failed->replaced = true;
    failed->step = "flushing the folder, after the new file took the old one's place";
    CrashPoint(WriteStep::SyncFolder);
    return !InjectedFailure(WriteStep::SyncFolder) && fsync(folder) == 0;
}

}  // namespace lumivarden::host

#endif
