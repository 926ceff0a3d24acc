/*
 * Decides whether the folder of device sockets belongs to this user alone, creates it, and turns
 * device names into socket addresses. A client calls IsTrusted first, then joins the folder's path
 * with the result of SocketName and passes it to SocketAddress. PrepareRuntimeDirectory is the
 * creating side and holds the private root to the same IsPrivateFolder test.
 */
#include "device_directory.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_descriptor.h"
#include "folders.h"

namespace lumivarden::device {

namespace {

// The root on shared ground (/tmp) must be no link.
bool IsPrivateRoot(const RuntimeDirectory& directory, struct stat* info) {
    return directory.privateRoot.empty() ||
           (lstat(directory.privateRoot.c_str(), info) == 0 && host::IsPrivateFolder(*info));
}

}  // namespace

bool IsTrusted(const RuntimeDirectory& directory, bool* missing, std::string* why) {
    struct stat info {};
    for (const std::string* folder : {&directory.privateRoot, &directory.path}) {
        if (folder->empty()) continue;  // no private root
        // lstat looks at the root itself, so a link there fails the test; the device folder may be
        // a link, and stat judges its target.
        const bool found = folder == &directory.path ? stat(folder->c_str(), &info) == 0
                                                     : lstat(folder->c_str(), &info) == 0;
        if (found && host::IsPrivateFolder(info)) continue;
        *missing = !found && errno == ENOENT;
        *why = *folder;
        return false;
    }
    return true;
}

bool PrepareRuntimeDirectory(const RuntimeDirectory& directory, std::string* error) {
    if (!directory.privateRoot.empty()) {
        // EEXIST is accepted because the folder may be left from an earlier run; whose it is gets
        // checked next.
        if (mkdir(directory.privateRoot.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = directory.privateRoot + ": cannot create folder: " + std::strerror(errno);
            return false;
        }
        struct stat info {};
        if (!IsPrivateRoot(directory, &info)) {
            *error = directory.privateRoot +
                     ": not a private folder of this user (another owner, a link, or writable by "
                     "others); remove it or set LUMIVARDEN_DEVICE_DIR";
            return false;
        }
    }
    // The driver makes its socket there: no one else may replace it.
    struct stat info {};
    const host::FileDescriptor folder(host::OpenPrivateFolder(directory.path, &info, error, true));
    return folder.ok();
}

std::string SocketName(std::u16string_view deviceName) {
    if (deviceName.empty() || deviceName.size() > 64 || deviceName == u"." || deviceName == u"..") {
        return std::string();
    }
    std::string name;
    for (char16_t c : deviceName) {
        // The range check makes the cast below exact. "CIF1:" passes unchanged, while a space
        // (0x20) or an accented letter refuses the whole name.
        if (c < 0x21 || c > 0x7E || c == u'/') return std::string();
        name.push_back(static_cast<char>(c));
    }
    return name;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    // The terminating null needs room as well: where sun_path has 108 bytes, as on Linux, a path
    // of 107 fits and one of 108 does not.
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace lumivarden::device
