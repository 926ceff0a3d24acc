#include "device_socket.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "device_directory.h"
#include "pid_lock.h"
#include "socket_activation.h"

namespace lumivarden::lampd {
namespace {

using host::FileDescriptor;

// Device names hold no space, so neither name can be another device's socket.
constexpr const char* LockSuffix = " lock";
constexpr const char* StartingSuffix = " new";

std::string Failure(const std::string& path, const char* what) {
    return path + ": " + what + ": " + std::strerror(errno);
}

// Takes the name's lock; false, saying whose it is, when another driver has it.
bool ClaimName(const std::string& path, host::FileDescriptor* lock, std::string* error) {
    return ClaimForDriver(path + LockSuffix, LockScope::ThisUser, lock, "serves " + path,
                          " (kill it, or systemctl --user stop lumivarden-lampd)", error);
}

// Listening, in /proc/net/unix's flags (the kernel's __SO_ACCEPTCON).
constexpr unsigned long Listening = 0x10000;

// Whether a socket listens at the path: the kernel's table of Unix sockets
// says so without connecting (a connection would start the socket unit's
// service); where it cannot be read, a connection that is not refused.
bool SomeoneListensAt(const std::string& path) {
    std::ifstream table("/proc/net/unix");
    if (!table) {
        const FileDescriptor probe(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        sockaddr_un address;
        device::SocketAddress(path, &address);
        return probe.ok() && (connect(probe.get(), reinterpret_cast<const sockaddr*>(&address),
                                      sizeof address) == 0 ||
                              errno == EAGAIN || errno == EINPROGRESS);
    }
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        unsigned long flags = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %lx %*s %*s %*s %n", &flags, &pathAt) >= 1 &&
            pathAt > 0 && (flags & Listening) != 0 &&
            line.compare(pathAt, std::string::npos, path) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::size_t MaxSocketPathLength() {
    return sizeof sockaddr_un::sun_path - 1 - std::strlen(StartingSuffix);
}

bool OpenDeviceSocket(const std::string& path, DeviceSocket* served, std::string* error) {
    if (path.size() > MaxSocketPathLength()) {
        *error = path + ": socket path too long (at most " + std::to_string(MaxSocketPathLength()) +
                 " bytes)";
        return false;
    }
    FileDescriptor lock;
    if (!ClaimName(path, &lock, error)) return false;

    // Holding the name, a socket that no one listens at was left by a driver
    // that died; one that someone listens at is the socket unit's, and stays.
    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            *error = path + ": exists and is not a socket";
            return false;
        }
        if (SomeoneListensAt(path)) {
            *error = path +
                     ": already listened at, by the socket unit lumivarden-lampd.socket or a "
                     "driver without a lock; a press starts the unit's driver (to start one by "
                     "hand, first: systemctl --user stop lumivarden-lampd.socket)";
            return false;
        }
        unlink(path.c_str());
    }
    // Listening before the socket takes its name: a client never finds one
    // that refuses connections.
    const std::string starting = path + StartingSuffix;
    sockaddr_un address;
    device::SocketAddress(starting, &address);
    unlink(starting.c_str());
    // Only the user may connect, whatever the umask and the folder allow.
    FileDescriptor listener(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener.ok() ||
        bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(starting.c_str(), 0600) != 0 || listen(listener.get(), 16) != 0 ||
        rename(starting.c_str(), path.c_str()) != 0 || lstat(path.c_str(), &info) != 0) {
        *error = Failure(path, "cannot listen");
        unlink(starting.c_str());
        return false;
    }
    *served =
        DeviceSocket{path, std::move(lock), std::move(listener), false, info.st_dev, info.st_ino};
    return true;
}

bool AdoptDeviceSocket(const std::string& path, int listener, DeviceSocket* served,
                       std::string* error) {
    if (!IsListeningAt(listener, path)) {
        *error = "the socket systemd passed is not one listening at " + path;
        return false;
    }
    FileDescriptor lock;
    if (!ClaimName(path, &lock, error)) return false;
    const int flags = fcntl(listener, F_GETFL);
    if (flags < 0 || fcntl(listener, F_SETFL, flags | O_NONBLOCK) != 0 ||
        fcntl(listener, F_SETFD, FD_CLOEXEC) != 0) {
        *error = Failure(path, "cannot use the socket systemd passed");
        return false;
    }
    *served = DeviceSocket{path, std::move(lock), FileDescriptor(listener), true, 0, 0};
    return true;
}

void CloseDeviceSocket(DeviceSocket& served) {
    struct stat info {};
    if (!served.inherited && lstat(served.path.c_str(), &info) == 0 &&
        info.st_dev == served.device && info.st_ino == served.inode) {
        unlink(served.path.c_str());
    }
    served.listener = FileDescriptor();
    served.lock = FileDescriptor();
}

mode_t ModeOpenToOthers(const DeviceSocket& served) {
    struct stat info {};
    if (stat(served.path.c_str(), &info) != 0) return 0;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 ? info.st_mode & 07777 : 0;
}

}  // namespace lumivarden::lampd
