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

// The one policy of every writer of the host layer and the driver: another
// writer's lock is waited for up to LockWaitMilliseconds, tried again after
// 1 ms, then twice as long each time up to 64 ms; a writer holds its lock for
// one replace, milliseconds, so only a hung one is waited out.
constexpr int LockWaitMilliseconds = 5000;

// An advisory lock on the folder itself, held for a scope, under that policy:
// no lock file for anyone to plant. A replace takes one that is held, so that
// none is made without it.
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
    // The folder locked; -1 when the lock is not held.
    int folder() const { return folder_; }

  private:
    int folder_ = -1;
};

// Which step of a replace failed, and whether the new file had already taken
// the old one's place by then.
struct ReplaceFailure {
    const char* step = "";
    bool replaced = false;
};

// A step of the replace begins: named for a failure, and where the crash and
// fault tests' build dies or fails. False when it fails.
inline bool BeginStep(WriteStep step, ReplaceFailure* failed) {
    failed->step = WordsOf(step).text;
    CrashPoint(step);
    return !InjectedFailure(step);
}

// The temporary file, exactly 0600 whatever the umask: a file we cannot read
// back is lost to us. One a writer that died left is ours to remove, as we
// hold the lock.
inline bool CreateTempFile(int folder, const char* tempName, FileDescriptor* fd) {
    const auto open = [&] {
        return openat(folder, tempName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    };
    *fd = FileDescriptor(open());
    if (!fd->ok() && errno == EEXIST) {
        unlinkat(folder, tempName, 0);
        *fd = FileDescriptor(open());
    }
    return fd->ok() && fchmod(fd->get(), 0600) == 0;
}

// Replaces the locked folder's file `name` with the bytes, through
// `tempName`, which must be no other file's name. On failure, with errno
// set, says at which step; the temporary file is gone.
inline bool ReplaceFile(const FolderLock& lock, const char* name, const char* tempName,
                        const char* bytes, std::size_t size, ReplaceFailure* failed) {
    const int folder = lock.folder();
    if (folder < 0) {
        failed->step = "locking its folder";  // errno as the lock's failure left it
        return false;
    }
    FileDescriptor fd;
    const bool renamed =
        BeginStep(WriteStep::OpenTemp, failed) && CreateTempFile(folder, tempName, &fd) &&
        BeginStep(WriteStep::WriteTemp, failed) && WriteAll(fd.get(), bytes, size) &&
        BeginStep(WriteStep::SyncTemp, failed) && fsync(fd.get()) == 0 &&
        BeginStep(WriteStep::CloseTemp, failed) && close(fd.release()) == 0 &&
        BeginStep(WriteStep::Rename, failed) && renameat(folder, tempName, folder, name) == 0;
    if (!renamed) {
        const int error = errno;
        unlinkat(folder, tempName, 0);
        errno = error;
        return false;
    }
    // The rename lasts only once the folder is on disk.
    failed->replaced = true;
    return BeginStep(WriteStep::SyncFolder, failed) && fsync(folder) == 0;
}

}  // namespace lumivarden::host

#endif
