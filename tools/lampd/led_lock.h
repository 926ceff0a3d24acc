// One driver per LED on the whole machine, whoever starts it: a lock in the
// folder every user's driver finds, named after the LED's real folder.
#ifndef LUMIVARDEN_LAMPD_LED_LOCK_H
#define LUMIVARDEN_LAMPD_LED_LOCK_H

#include <string>

#include "file_descriptor.h"

namespace lumivarden::lampd {

// Held while it lives; its file is removed when it is let go.
class LedLock {
  public:
    LedLock() = default;
    LedLock(LedLock&& other) noexcept = default;
    LedLock& operator=(LedLock&& other) noexcept;
    ~LedLock();
    LedLock(const LedLock&) = delete;
    LedLock& operator=(const LedLock&) = delete;

    // Takes the lock of the LED whose real folder is given; false, saying
    // which driver holds it, or why it cannot be taken.
    bool Claim(const std::string& ledFolder, std::string* error);

  private:
    void Release();
    std::string path_;
    host::FileDescriptor fd_;
};

// The lock file's name: the folder's path hashed, so that a path of any
// length gives a short name.
std::string LedLockName(const std::string& ledFolder);

}  // namespace lumivarden::lampd

#endif
