#include "folders.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "digits.h"
#include "file_descriptor.h"
#include "posix_io.h"

namespace lumivarden::host {

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

namespace {

// The kernel hands a process its user with its arguments; this program never
// changes it, so no system call needs to ask.
unsigned long FromKernel(unsigned long type, unsigned (*ask)()) {
    errno = 0;
    const unsigned long value = getauxval(type);
    return errno == 0 ? value : ask();
}

// Before main: a function's static would need a guard, which links the
// exception machinery into the lean program.
const uid_t User = static_cast<uid_t>(FromKernel(AT_EUID, [] { return unsigned{geteuid()}; }));

// As the kernel's own limit on links in one path.
constexpr int MaxLinks = 40;

// Whether the group is the user's own: named as the user, with no member,
// listed or by primary group, but the user.
bool IsOwnPrivateGroup(gid_t gid) {
    const passwd* user = getpwuid(User);
    if (user == nullptr) return false;
    const std::string name = user->pw_name;
    const group* entry = getgrgid(gid);
    if (entry == nullptr || name != entry->gr_name) return false;
    for (char** member = entry->gr_mem; *member != nullptr; ++member) {
        if (name != *member) return false;
    }
    bool alone = true;
    setpwent();
    while (const passwd* other = getpwent()) {
        if (other->pw_gid == gid && other->pw_uid != User) alone = false;
    }
    endpwent();
    return alone;
}

std::string Because(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// The folder with no link on the way, in one call; -1 with errno ELOOP when
// the path holds a link, and ENOSYS or EPERM where the kernel, an emulator or
// a sandbox lacks openat2.
int OpenWithoutLinks(const std::string& path) {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    return static_cast<int>(syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
}

// The name's components, pushed so that the first is taken first: from the
// last on.
void PushComponents(const std::string& path, std::vector<std::string>* left) {
    for (std::size_t end = path.size(); end > 0;) {
        const std::size_t slash = path.rfind('/', end - 1);
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        if (end > start && path.compare(start, end - start, ".") != 0) {
            left->push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) break;
        end = slash;
    }
}

// The file system's root, reached by climbing from the working folder rather
// than opened by name: an emulator may map "/" to a folder of its own
// (qemu-user's -L), and would then lead the walk there.
FileDescriptor OpenRoot() {
    FileDescriptor here(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (struct stat at{}, above{}; here.ok() && fstat(here.get(), &at) == 0;) {
        FileDescriptor up(openat(here.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up.ok() || fstat(up.get(), &above) != 0) break;
        if (above.st_dev == at.st_dev && above.st_ino == at.st_ino) return here;
        here = std::move(up);
    }
    return FileDescriptor(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Makes the folder `name` in `folder` (reached as `walked`), and flushes
// `folder`: a new folder's name is an entry of its parent, and until the
// parent is flushed a power loss may drop the folder and all put in it. It is
// flushed also when another launch just made the folder, as that one may not
// have yet. A folder made here whose parent cannot be flushed is removed
// again: found there by the next launch, it would never be flushed. False,
// saying why.
bool MakeFolder(int folder, const std::string& walked, const std::string& name,
                std::string* error) {
    const FileDescriptor parent(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool made = mkdirat(folder, name.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) {
        *error = Because(walked + "/" + name, "cannot create folder");
        return false;
    }
    if (!parent.ok() || fsync(parent.get()) != 0) {
        *error = Because(walked.empty() ? "/" : walked, "cannot flush its new folder");
        const int failure = errno;
        if (made) unlinkat(folder, name.c_str(), AT_REMOVEDIR);
        errno = failure;
        return false;
    }
    return true;
}

// What to do about a link another user made, which the walk does not follow.
std::string LinkNotFollowed(const std::string& link, uid_t owner) {
    return link + ": a link that user " + DigitsOf(owner) +
           " made, which is not followed (only your own links and root's are): " +
           "remove it, or name the folder it leads to";
}

// Where the walk stands: the folder reached, its path, the components left
// (the next one last) and the links followed so far.
struct Walk {
    FileDescriptor folder;
    std::string walked;
    std::vector<std::string> left;
    int links = 0;
};

// Takes the link `here` (opened as `link`, made by `owner`) into the walk:
// its target's components are walked next, from the root for an absolute
// one. False, saying why, for another user's link, a loop or an unreadable one.
bool FollowLink(Walk& walk, int link, uid_t owner, const std::string& here, std::string* error) {
    if (owner != User && owner != 0) {
        *error = LinkNotFollowed(here, owner);
        errno = EACCES;
        return false;
    }
    char target[PATH_MAX];
    const ssize_t length = readlinkat(link, "", target, sizeof target);
    if (++walk.links > MaxLinks || length <= 0 || length == sizeof target) {
        if (length > 0) errno = ELOOP;
        *error = Because(here, "cannot follow the link");
        return false;
    }
    const std::string leadsTo(target, static_cast<std::size_t>(length));
    if (leadsTo[0] == '/') {
        walk.folder = OpenRoot();
        walk.walked.clear();
    }
    PushComponents(leadsTo, &walk.left);
    return true;
}

// Walks the path one component at a time, holding each folder by a
// descriptor, making those missing when asked and following only links of
// the user's or root's; the folder, opened for reading, or -1.
int WalkToFolder(const std::string& path, bool make, std::string* error) {
    Walk walk;
    walk.folder =
        path[0] == '/' ? OpenRoot() : FileDescriptor(open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    walk.walked = path[0] == '/' ? "" : ".";
    PushComponents(path, &walk.left);
    while (walk.folder.ok() && !walk.left.empty()) {
        const std::string name = walk.left.back();
        walk.left.pop_back();
        const std::string here = walk.walked + "/" + name;
        const auto openNext = [&] {
            return FileDescriptor(
                openat(walk.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        };
        FileDescriptor next = openNext();
        if (!next.ok() && errno == ENOENT && make) {
            if (!MakeFolder(walk.folder.get(), walk.walked, name, error)) return -1;
            next = openNext();
        }
        struct stat info {};
        if (!next.ok() || fstat(next.get(), &info) != 0) {
            *error = Because(here, "cannot open the folder");
            return -1;
        }
        if (S_ISLNK(info.st_mode)) {
            if (!FollowLink(walk, next.get(), info.st_uid, here, error)) return -1;
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            *error = here + ": exists and is not a folder";
            errno = ENOTDIR;
            return -1;
        }
        walk.folder = std::move(next);
        walk.walked = here;
    }
    const int opened =
        walk.folder.ok() ? openat(walk.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (opened < 0) *error = Because(path, "cannot open the folder");
    return opened;
}

}  // namespace

uid_t EffectiveUser() {
    return User;
}

bool IsPrivateFolder(const struct stat& info) {
    if (!S_ISDIR(info.st_mode) || info.st_uid != User || (info.st_mode & S_IWOTH) != 0) {
        return false;
    }
    return (info.st_mode & S_IWGRP) == 0 || IsOwnPrivateGroup(info.st_gid);
}

int OpenPrivateFolder(const std::string& path, struct stat* info, std::string* error, bool make) {
    if (path.empty()) {
        *error = "no folder named";
        errno = ENOENT;
        return -1;
    }
    // Most paths hold no link: one call. Otherwise, to make what is missing,
    // or to say which part is no folder, the walk that checks each link.
    FileDescriptor folder(OpenWithoutLinks(path));
    if (!folder.ok() && (errno == ELOOP || errno == ENOSYS || errno == EPERM || errno == ENOTDIR ||
                         (errno == ENOENT && make))) {
        folder = FileDescriptor(WalkToFolder(path, make, error));
        if (!folder.ok()) return -1;
    } else if (!folder.ok()) {
        *error = Because(path, "cannot open the folder");
        return -1;
    }
    if (fstat(folder.get(), info) != 0) {
        *error = Because(path, "cannot open the folder");
        return -1;
    }
    if (!IsPrivateFolder(*info)) {
        *error = path + ": not a private folder of yours (owner " + DigitsOf(info->st_uid) +
                 ", mode " + DigitsOf(info->st_mode & 0777, 8, 3) +
                 "), so another user could replace what is in it: make it yours and closed " +
                 "to others (chown, chmod go-w), or use another folder";
        errno = EACCES;
        return -1;
    }
    return folder.release();
}

}  // namespace lumivarden::host
