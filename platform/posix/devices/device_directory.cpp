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

bool IsTrusted(const RuntimeDirectory& directory) {
    if (directory.privateRoot.empty()) return true;
    struct stat info {};
    return lstat(directory.privateRoot.c_str(), &info) == 0 && host::IsPrivateFolder(info);
}

bool PrepareRuntimeDirectory(const RuntimeDirectory& directory, std::string* error) {
    if (!directory.privateRoot.empty()) {
        if (mkdir(directory.privateRoot.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = directory.privateRoot + ": cannot create folder: " + std::strerror(errno);
            return false;
        }
        if (!IsTrusted(directory)) {
            *error = directory.privateRoot +
                     ": not a private folder of this user (another owner, a link, or writable by "
                     "others); remove it or set LUMIVARDEN_DEVICE_DIR";
            return false;
        }
    }
    if (!host::MakeFolders(directory.path, error)) return false;
    // The driver makes its socket there: no one else may replace it.
    struct stat info {};
    const host::FileDescriptor folder(host::OpenPrivateFolder(directory.path, &info, error));
    return folder.ok();
}

std::string SocketName(std::u16string_view deviceName) {
    if (deviceName.empty() || deviceName.size() > 64 || deviceName == u"." || deviceName == u"..") {
        return std::string();
    }
    std::string name;
    for (char16_t c : deviceName) {
        if (c < 0x21 || c > 0x7E || c == u'/') return std::string();
        name.push_back(static_cast<char>(c));
    }
    return name;
}

bool SocketAddress(const std::string& path, sockaddr_un* address) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.size() >= sizeof address->sun_path) return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace lumivarden::device
