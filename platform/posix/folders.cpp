#include "folders.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_descriptor.h"

namespace lumivarden::host {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool MakeFolders(const std::string& path, std::string* error) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return true;
        if (error != nullptr) *error = path + ": exists and is not a folder";
        return false;
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash), error)) {
        return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error != nullptr) *error = path + ": cannot create folder: " + std::strerror(errno);
        return false;
    }
    // A new folder's name is an entry of its parent: until the parent is
    // flushed, a power loss may drop the folder and everything put in it.
    // Flushed also when another launch just made it, as it may not have yet.
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const FileDescriptor folder(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok() || fsync(folder.get()) != 0) {
        if (error != nullptr) {
            *error = parent + ": cannot flush the new folder " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    return true;
}

namespace {

// The kernel hands a process its user and group with its arguments; this
// program never changes them, so no system call needs to ask.
unsigned long FromKernel(unsigned long type, unsigned (*ask)()) {
    errno = 0;
    const unsigned long value = getauxval(type);
    return errno == 0 ? value : ask();
}

// Before main: a function's static would need a guard, which links the
// exception machinery into the lean program.
const uid_t User = static_cast<uid_t>(FromKernel(AT_EUID, [] { return unsigned{geteuid()}; }));
const gid_t Group = static_cast<gid_t>(FromKernel(AT_EGID, [] { return unsigned{getegid()}; }));

}  // namespace

uid_t EffectiveUser() {
    return User;
}

bool IsPrivateFolder(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == User && (info.st_mode & S_IWOTH) == 0 &&
           ((info.st_mode & S_IWGRP) == 0 || info.st_gid == Group);
}

int OpenPrivateFolder(const std::string& path, struct stat* info, std::string* error) {
    FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.ok() || fstat(folder.get(), info) != 0) {
        const int failure = errno;
        *error = path + ": cannot open the folder: " + std::strerror(failure);
        errno = failure;
        return -1;
    }
    if (!IsPrivateFolder(*info)) {
        *error = path + ": not a private folder of yours (owner " + std::to_string(info->st_uid) +
                 ", mode " + std::to_string((info->st_mode >> 6) & 7) +
                 std::to_string((info->st_mode >> 3) & 7) + std::to_string(info->st_mode & 7) +
                 "), so another user could replace what is in it: make it yours and closed " +
                 "to others (chown, chmod go-w), or use another folder";
        errno = EACCES;
        return -1;
    }
    return folder.release();
}

}  // namespace lumivarden::host
