// Finding and making the host layer's folders, and the one rule for trusting
// a folder: it is the user's, and no other user can write to it, nor lead to
// it through a link of theirs.
#ifndef LUMIVARDEN_POSIX_FOLDERS_H
#define LUMIVARDEN_POSIX_FOLDERS_H

#include <sys/stat.h>

#include <string>

namespace lumivarden::host {

// The variable's value; empty when it is unset.
std::string EnvironmentValue(const char* name);

// The user the process runs as, asked once, before main.
uid_t EffectiveUser();

// Whether files in the folder are safe from other users: it is a folder the
// user owns that others may not write to, nor a group unless it is the user's
// own private group (named as the user, with no other member, as umask 002
// setups give each user). Anyone who can write to a folder can replace the
// files in it. Looks the group up only for a folder its group may write to.
bool IsPrivateFolder(const struct stat& info);

// Opens the folder, making it and its missing parents first when asked (0700,
// each flushed into its parent, so that a power loss keeps it), and holds it
// to that rule on the descriptor itself. A link on the way is followed only
// when the user or root owns it, as the kernel's protected_symlinks rule
// follows links where others may write: another user's link could lead the
// state into any folder of the user's. *info is the folder's. Otherwise -1
// with *error saying why (for a folder that is not private, the fix) and
// errno set: EACCES then, else the call's that failed.
int OpenPrivateFolder(const std::string& path, struct stat* info, std::string* error,
                      bool make = false);

}  // namespace lumivarden::host

#endif
