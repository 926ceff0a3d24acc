// The handles one part of the host layer has given out and not yet taken back.
// A stale, forged or twice-closed handle is refused by a look-up here, never by
// reading memory it may no longer own, as the platform's handle table refuses it.
#ifndef LUMIVARDEN_POSIX_HANDLE_TABLE_H
#define LUMIVARDEN_POSIX_HANDLE_TABLE_H

#include <algorithm>
#include <vector>

#include "mutex_guard.h"

namespace lumivarden::host {

// A list, not a tree: a launch holds a handle or two at a time, and a tree's
// code cost the program 2.7 KiB.
template <typename Object>
class HandleTable {
  public:
    // The object behind a live handle, or null.
    Object* Find(const void* handle) {
        const MutexGuard guard(mutex_);
        return std::find(live_.begin(), live_.end(), handle) != live_.end()
                   ? static_cast<Object*>(const_cast<void*>(handle))
                   : nullptr;
    }

    void Add(Object* object) {
        const MutexGuard guard(mutex_);
        live_.push_back(object);
    }

    // Takes the handle back; the object, now the caller's to release, or null
    // when the handle was not live.
    Object* Remove(const void* handle) {
        const MutexGuard guard(mutex_);
        const auto found = std::find(live_.begin(), live_.end(), handle);
        if (found == live_.end()) return nullptr;
        *found = live_.back();
        live_.pop_back();
        return static_cast<Object*>(const_cast<void*>(handle));
    }

  private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    std::vector<const void*> live_;
};

}  // namespace lumivarden::host

#endif
