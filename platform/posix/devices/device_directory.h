// Where device names live on a POSIX host: one Unix socket per device, named
// like the device ("CIF1:"), in a folder private to the user.
#ifndef LUMIVARDEN_POSIX_DEVICES_DEVICE_DIRECTORY_H
#define LUMIVARDEN_POSIX_DEVICES_DEVICE_DIRECTORY_H

#include <sys/un.h>

#include <string>
#include <string_view>

#include "locations.h"

namespace lumivarden::device {

using host::LocateDeviceDirectory;
using host::RuntimeDirectory;

// Whether a device in the folder can be trusted: the folder is private,
// whoever named it, and so is the private root, if there is one (not a link).
// Otherwise false, with *missing telling a folder that is not there yet, and
// *why the folder that is not private.
bool IsTrusted(const RuntimeDirectory& directory, bool* missing, std::string* why);

// Creates the folder and its missing parents (mode 0700). On failure, says why.
bool PrepareRuntimeDirectory(const RuntimeDirectory& directory, std::string* error);

// The socket file name for a device name, or empty when the name cannot be one:
// printable ASCII without '/', at most 64 characters, not "." or "..".
std::string SocketName(std::u16string_view deviceName);

// The address of the socket at the path; false when the path is too long for one.
bool SocketAddress(const std::string& path, sockaddr_un* address);

}  // namespace lumivarden::device

#endif
