// Holds a mutex for one scope. A plain pthread mutex: std::mutex would link
// the C++ library's exception machinery into the lean program.
#ifndef LUMIVARDEN_POSIX_MUTEX_GUARD_H
#define LUMIVARDEN_POSIX_MUTEX_GUARD_H

#include <pthread.h>

namespace lumivarden::host {

class MutexGuard {
  public:
    explicit MutexGuard(pthread_mutex_t& mutex) : mutex_(mutex) { pthread_mutex_lock(&mutex_); }
    ~MutexGuard() { pthread_mutex_unlock(&mutex_); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

  private:
    pthread_mutex_t& mutex_;
};

}  // namespace lumivarden::host

#endif
