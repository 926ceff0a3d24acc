// A lock file held for a driver's life, with its holder's process id in it,
// so that another driver can say whose it is.
#ifndef LUMIVARDEN_LAMPD_PID_LOCK_H
#define LUMIVARDEN_LAMPD_PID_LOCK_H

#include <string>

#include "file_descriptor.h"

namespace lumivarden::lampd {

enum class LockResult { Taken, Held, Failed };

// Whose drivers the lock is between: this user's, in a folder of theirs, or
// every user's, in a folder every user may write to (sticky, as /run/lock):
// such a file is made writable by all and opened without following a link.
enum class LockScope { ThisUser, EveryUser };

// Takes the lock at the path (creating the file) and writes our process id
// into it. Held, with the holder's process id (0 when it cannot be told),
// when another process has it; Failed, saying why, when it cannot be taken.
LockResult TakePidLock(const std::string& path, LockScope scope, host::FileDescriptor* lock,
                       long* holder, std::string* error);

// Takes the lock for this driver; false, saying why, when it cannot, or when
// another driver holds it: "another driver (pid N) already <doing>; stop it
// first<how>".
bool ClaimForDriver(const std::string& path, LockScope scope, host::FileDescriptor* lock,
                    const std::string& doing, const std::string& how, std::string* error);

}  // namespace lumivarden::lampd

#endif
