#include "led_lock.h"

#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "pid_lock.h"
#include "system_leds.h"

namespace lumivarden::lampd {

std::string LedLockName(const std::string& ledFolder) {
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (const unsigned char c : ledFolder) {
        hash = (hash ^ c) * 0x100000001b3u;
    }
    char name[48];
    std::snprintf(name, sizeof name, "lumivarden-led-%016" PRIx64 ".lock", hash);
    return name;
}

LedLock& LedLock::operator=(LedLock&& other) noexcept {
    if (this != &other) {
        Release();
        path_ = std::move(other.path_);
        fd_ = std::move(other.fd_);
    }
    return *this;
}

LedLock::~LedLock() {
    Release();
}

bool LedLock::Claim(const std::string& ledFolder, std::string* error) {
    Release();
    const std::string path = TheSystemLeds().lockFolder + "/" + LedLockName(ledFolder);
    if (!ClaimForDriver(path, LockScope::EveryUser, &fd_, "switches the LED " + ledFolder, "",
                        error)) {
        return false;
    }
    path_ = path;
    return true;
}

// Removed while still held, so that no rival locks a file that is gone
// without noticing (it checks the path after it locks).
void LedLock::Release() {
    if (!fd_.ok()) return;
    unlink(path_.c_str());
    fd_ = host::FileDescriptor();
    path_.clear();
}

}  // namespace lumivarden::lampd
