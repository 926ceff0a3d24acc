#include "lamp_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_descriptor.h"
#include "folders.h"
#include "locations.h"
#include "posix_io.h"

namespace lumivarden::lampd {

std::string LampStatePath(const std::string& deviceName) {
    const std::string state = host::StateDirectory();
    return state.empty() ? state : state + "/lampd/" + deviceName;
}

std::optional<bool> ReadLampState(const std::string& path) {
    const host::FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    char text[8] = {};
    if (!fd.ok() || host::RetryOnInterrupt([&] { return read(fd.get(), text, 7); }) <= 0) {
        return std::nullopt;
    }
    if (std::strcmp(text, "on\n") == 0) return true;
    if (std::strcmp(text, "off\n") == 0) return false;
    return std::nullopt;
}

bool WriteLampState(const std::string& path, bool on, std::string* error) {
    const std::string folder = path.substr(0, path.rfind('/'));
    if (!host::MakeFolders(folder, error)) return false;
    // A file of its own, renamed into place: a crash leaves the old mode or the new.
    const std::string temp = path + ".new";
    host::FileDescriptor fd(
        open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    const char* text = on ? "on\n" : "off\n";
    if (!fd.ok() || !host::WriteAll(fd.get(), text, std::strlen(text)) || fsync(fd.get()) != 0 ||
        close(fd.release()) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        *error = path + ": cannot keep the lamp's mode: " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace lumivarden::lampd
