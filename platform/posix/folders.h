// Finding and making the host layer's folders, and the one rule for trusting
// a folder the user did not make here.
#ifndef LUMIVARDEN_POSIX_FOLDERS_H
#define LUMIVARDEN_POSIX_FOLDERS_H

#include <sys/stat.h>

#include <string>

namespace lumivarden::host {

// The variable's value; empty when it is unset.
std::string EnvironmentValue(const char* name);

// Creates the folder and its missing parents, those it creates private to the
// user (0700) and each flushed into its parent, so that a power loss keeps
// it. On failure, says why when asked.
bool MakeFolders(const std::string& path, std::string* error = nullptr);

// The user the process runs as, asked once, before main.
uid_t EffectiveUser();

// Whether files in the folder are safe from other users: it is a folder the
// user owns that others may not write to, nor a group other than the user's
// own primary group (which users with umask 002 share with no one). Anyone
// who can write to a folder can replace the files in it.
bool IsPrivateFolder(const struct stat& info);

// Opens the folder, following links, and holds it to that rule on the
// descriptor itself, whatever links led there; *info is the folder's.
// Otherwise -1 with *error saying why (for a folder that is not private, the
// fix) and errno set: EACCES then, else the open's.
int OpenPrivateFolder(const std::string& path, struct stat* info, std::string* error);

}  // namespace lumivarden::host

#endif
