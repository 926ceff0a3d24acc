/*
 * Takes over sockets opened before this process started. PassedDescriptors turns the environment
 * into a count of descriptors, numbered from FirstPassedDescriptor up, and IsListeningAt tells
 * whether one of them is the socket wanted at a path. The first call removes the variables, so a
 * later one returns 0 and the count must be kept.
 */
#include "socket_activation.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace lumivarden::lampd {
namespace {

// A whole decimal number, nothing around it.
bool ParseNumber(const char* text, long* number) {
    if (text == nullptr) return false;
    const char* end = text + std::strlen(text);
    const auto [at, failure] = std::from_chars(text, end, *number);
    return failure == std::errc() && at == end && at != text;
}

}  // namespace

int PassedDescriptors() {
    long pid = 0;
    long count = 0;
    const bool forUs = ParseNumber(std::getenv("LISTEN_PID"), &pid) && pid == getpid() &&
                       ParseNumber(std::getenv("LISTEN_FDS"), &count) && count > 0 && count <= 1024;
    unsetenv("LISTEN_PID");
    unsetenv("LISTEN_FDS");
    unsetenv("LISTEN_FDNAMES");
    if (!forUs) return 0;
    // A count of 2 covers descriptors 3 and 4; if either is not open, fcntl fails and the whole
    // count is refused.
    for (int fd = FirstPassedDescriptor; fd < FirstPassedDescriptor + count; ++fd) {
        const int flags = fcntl(fd, F_GETFD);
        if (flags < 0 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) return 0;
    }
    return static_cast<int>(count);
}

bool IsListeningAt(int descriptor, const std::string& path) {
    int type = 0;
    int listening = 0;
    socklen_t length = sizeof type;
    if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
        return false;
    length = sizeof listening;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 ||
        listening == 0)
        return false;
    sockaddr_un address{};
    length = sizeof address;
    if (getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path))
        return false;
    // An unnamed socket has no bytes here and was turned away above. A name may fill sun_path
    // without a closing zero, hence the bound; an abstract one starts with a zero and reads as
    // empty.
    const std::size_t named = length - offsetof(sockaddr_un, sun_path);
    const std::size_t size = strnlen(address.sun_path, named);
    return std::string(address.sun_path, size) == path;
}

}  // namespace lumivarden::lampd
