// Where the host layer keeps its state, in one place: the registry's folder
// and the folder of device sockets, each from an override, else the XDG base
// folders, else a fallback. A variable that names no absolute path is
// ignored, as the XDG rules ignore one.
#ifndef LUMIVARDEN_POSIX_LOCATIONS_H
#define LUMIVARDEN_POSIX_LOCATIONS_H

#include <string>

namespace lumivarden::host {

// $XDG_STATE_HOME/lumivarden, else ~/.local/state/lumivarden. Empty when no
// home can be found.
std::string StateDirectory();

// $LUMIVARDEN_REGISTRY_DIR, else the state folder's registry/.
std::string RegistryDirectory();

struct RuntimeDirectory {
    std::string path;
    // "/tmp/lumivarden-<uid>" when no runtime folder is set: shared ground, so it
    // must be a real folder that the user owns before anything in it is trusted.
    std::string privateRoot;
};

// $XDG_RUNTIME_DIR/lumivarden/<name>, else /tmp/lumivarden-<uid>/<name>.
RuntimeDirectory LocateRuntimeDirectory(const std::string& name);

// $LUMIVARDEN_DEVICE_DIR, else the runtime folder's devices/.
RuntimeDirectory LocateDeviceDirectory();

}  // namespace lumivarden::host

#endif
