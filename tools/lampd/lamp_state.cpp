/*
 * Keeps one line of text per device, "on" or "off", and reads it back strictly: other content
 * counts as nothing kept. Reading and writing both go through OpenPrivateFolder first, so the
 * folder is judged before the file in it is touched.
 */
#include "lamp_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "durable_replace.h"
#include "file_descriptor.h"
#include "folders.h"
#include "locations.h"
#include "posix_io.h"

namespace lumivarden::lampd {

std::string LampStatePath(const std::string& deviceName) {
    // Without a state directory the path stays empty, rather than becoming "/lampd/CIF1:" at the
    // root; LampSwitch::Set then skips the writing.
    const std::string state = host::StateDirectory();
    return state.empty() ? state : state + "/lampd/" + deviceName;
}

std::optional<Lamp> ReadLampState(const std::string& path, std::string* refused) {
    const std::size_t slash = path.rfind('/');
    struct stat info {};
    std::string why;
    const host::FileDescriptor folder(host::OpenPrivateFolder(path.substr(0, slash), &info, &why));
    if (!folder.ok()) {
        // This needs errno as the folder's opening left it, so no other call may come in between.
        if (errno != ENOENT) *refused = why;  // else nothing kept yet
        return std::nullopt;
    }
    // Without waiting: a FIFO in its place must not hold up the start.
    const host::FileDescriptor fd(openat(folder.get(), path.c_str() + slash + 1,
                                         O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    // At most seven bytes are read into eight zeroed ones, so the text stays terminated. "off" and
    // its newline need four; the spare room lets a longer line be seen and matched by neither
    // word.
    char text[8] = {};
    if (!fd.ok() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        host::RetryOnInterrupt([&] { return read(fd.get(), text, 7); }) <= 0) {
        return std::nullopt;
    }
    for (const Lamp lamp : {Lamp::On, Lamp::Off}) {
        if (text == std::string(LampWord(lamp)) + "\n") return lamp;
    }
    return std::nullopt;
}

bool WriteLampState(const std::string& path, Lamp lamp, std::string* error) {
    const std::size_t slash = path.rfind('/');
    const std::string folderPath = path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    // Device names hold no space, so this is never another device's file.
    const std::string tempName = name + " new";
    const std::string text = std::string(LampWord(lamp)) + "\n";
    struct stat info {};
    const host::FileDescriptor folder(host::OpenPrivateFolder(folderPath, &info, error, true));
    if (!folder.ok()) return false;
    host::ReplaceFailure failed;
    // The temporary name is the same for every write of this device, so the replacement is made
    // under the folder's lock.
    const host::FolderLock lock(folder.get());
    if (host::ReplaceFile(lock, name.c_str(), tempName.c_str(), text.data(), text.size(),
                          &failed)) {
        return true;
    }
    *error =
        path + ": cannot keep the lamp's mode: " + failed.step + " failed: " + std::strerror(errno);
    return false;
}

}  // namespace lumivarden::lampd
