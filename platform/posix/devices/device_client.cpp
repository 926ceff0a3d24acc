// The device functions: a handle is a connection to the driver's socket, held
// open from CreateFileW to CloseHandle.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "device_directory.h"
#include "device_exchange.h"
#include "diagnostics.h"
#include "file_descriptor.h"
#include "handle_table.h"
#include "winapi.h"

namespace lumivarden::device {
namespace {

// A status in words, for what is said when asked.
const char* DescribeStatus(DWORD status) {
    // The driver's own statuses and the codes made on this side share one switch, so a driver that
    // answers with one of these values gets the same words. The result is a string literal, which
    // no caller has to free.
    switch (status) {
        case ERROR_SHARING_VIOLATION:
            return "sharing violation: another program holds the device";
        case ERROR_INVALID_PARAMETER:
            return "invalid parameter: the driver does not take this request";
        case ERROR_GEN_FAILURE:
            return "general failure: the driver could not carry it out (its own log says why)";
        case ERROR_SEM_TIMEOUT:
            return "timed out: the driver did not answer in time";
        case ERROR_BROKEN_PIPE:
            return "the driver closed the connection";
        case ERROR_INVALID_DATA:
            return "the driver's answer makes no sense";
        case ERROR_ACCESS_DENIED:
            return "access denied";
        default:
            return "an error the driver reported";
    }
}

// The object behind a HANDLE: CreateFileW returns the pointer itself. It owns fd but has no
// destructor, so CloseHandle must close the descriptor before it deletes the struct.
struct DeviceHandle {
    int fd = -1;
    // Once set it stays set: later control requests on this handle fail without touching the
    // socket, and the caller has to open the device again.
    bool broken = false;  // a failed exchange leaves the stream out of step
};

// Callers hand back plain pointers, so DeviceIoControl and CloseHandle look them up here before
// using them; a null result becomes ERROR_INVALID_HANDLE.
host::HandleTable<DeviceHandle> deviceHandles;

// Connects to the device's socket without blocking; the platform error on
// failure, said when asked.
DWORD Connect(const std::string& path, host::FileDescriptor* out) {
    sockaddr_un address;
    if (!SocketAddress(path, &address)) {
        host::Diagnose("device: the path %s is too long for a socket", path.c_str());
        return ERROR_FILENAME_EXCED_RANGE;
    }
    // Non-blocking mode is what makes the exchange deadlines work: a send or receive that cannot
    // go on returns EAGAIN and then waits in poll for the time left. SOCK_CLOEXEC keeps the
    // connection out of programs started with exec.
    host::FileDescriptor fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.ok()) {
        host::Diagnose("device: cannot make a socket: %s", std::strerror(errno));
        return ERROR_GEN_FAILURE;
    }
    if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        switch (error) {
            case EACCES:
            case EPERM:
                host::Diagnose("device: cannot connect to %s (%s)", path.c_str(),
                               std::strerror(error));
                return ERROR_ACCESS_DENIED;
            // A Unix stream socket reports a full queue at once, with no connection left pending,
            // so there is nothing to poll for. The caller sees a busy device.
            case EAGAIN:  // the driver's queue is full
                host::Diagnose("device: the driver at %s is too busy to take the call",
                               path.c_str());
                return ERROR_SHARING_VIOLATION;
            case ENOENT:
                host::Diagnose(
                    "device: no driver serves %s (nothing is there: start lumivarden-lampd, "
                    "or enable lumivarden-lampd.socket)",
                    path.c_str());
                return ERROR_FILE_NOT_FOUND;
            // A socket file without a listener gives ECONNREFUSED. It is reported like an absent
            // file, so the caller sees "no such device" in both cases.
            default:  // a socket nobody serves, among others
                host::Diagnose(
                    "device: no driver answers at %s (%s: a driver that died left its "
                    "socket; start lumivarden-lampd again)",
                    path.c_str(), std::strerror(error));
                return ERROR_FILE_NOT_FOUND;
        }
    }
    *out = std::move(fd);
    return ERROR_SUCCESS;
}

// Goes from name to folder to socket to the driver's consent and stops at the first step that
// fails. *out is written only after the driver has agreed.
DWORD Open(LPCWSTR fileName, DWORD access, DWORD shareMode, host::FileDescriptor* out) {
    // A null name and one that SocketName refuses both end up empty and get the same error. This
    // must come before the path is built, as a name with '/' could lead out of the folder.
    const std::string name = fileName != nullptr ? SocketName(fileName) : std::string();
    if (name.empty()) {
        host::Diagnose("device: a name that no device can have");
        return ERROR_FILE_NOT_FOUND;
    }
    const RuntimeDirectory directory = LocateDeviceDirectory();
    bool missing = false;
    std::string folder;
    // Checked before connecting, because in a folder that others can write to, anyone could put a
    // socket under the device's name. A missing folder only means that there is no device, hence
    // the different error.
    if (!IsTrusted(directory, &missing, &folder)) {
        if (missing) {
            // Made by the first driver to start: none has, since the machine did.
            host::Diagnose(
                "device: no driver serves %s/%s (%s does not exist yet, so no driver has "
                "started: start lumivarden-lampd)",
                directory.path.c_str(), name.c_str(), folder.c_str());
            return ERROR_FILE_NOT_FOUND;
        }
        host::Diagnose(
            "device: %s is not a private folder of yours (another owner, a link, or "
            "writable by others), so no device in it is trusted",
            folder.c_str());
        return ERROR_ACCESS_DENIED;
    }
    const std::string path = directory.path + "/" + name;
    host::FileDescriptor fd;
    if (const DWORD error = Connect(path, &fd)) return error;

    // The connection alone grants nothing: the driver judges access and share mode here. The
    // status can also be an error of the exchange itself, such as ERROR_SEM_TIMEOUT.
    if (const DWORD status = ExchangeOpen(fd.get(), access, shareMode)) {
        host::Diagnose("device: the driver at %s refused the open (%s)", path.c_str(),
                       DescribeStatus(status));
        return status;
    }
    host::Diagnose("device: opened %s", path.c_str());
    *out = std::move(fd);
    return ERROR_SUCCESS;
}

}  // namespace
}  // namespace lumivarden::device

using namespace lumivarden::device;

// Each call makes a connection of its own, so two opens of one device are two sockets and sharing
// is for the driver to settle. Failure is INVALID_HANDLE_VALUE, not null, with the reason in the
// last error.
HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                          LPSECURITY_ATTRIBUTES security, DWORD creationDisposition,
                          DWORD flagsAndAttributes, HANDLE templateFile) {
    (void)security;
    (void)creationDisposition;  // a device either exists or it does not
    (void)flagsAndAttributes;
    (void)templateFile;
    lumivarden::host::FileDescriptor fd;
    if (const DWORD error = Open(fileName, desiredAccess, shareMode, &fd)) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    DeviceHandle* handle = new (std::nothrow) DeviceHandle;
    if (handle == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    // From here the handle owns the descriptor; without release() it would be closed when fd goes
    // out of scope.
    handle->fd = fd.release();
    deviceHandles.Add(handle);
    return handle;
}

// The first check that matches decides the error, and the socket is used only when all of them
// pass. An input of 65537 bytes, for example, is refused here and leaves the connection usable. A
// large output buffer is no error, as ExchangeControl caps what it asks for.
BOOL WINAPI DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                            LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                            LPOVERLAPPED overlapped) {
    DeviceHandle* handle = deviceHandles.Find(device);
    DWORD error = ERROR_SUCCESS;
    DWORD returned = 0;
    if (handle == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else if (overlapped != nullptr) {
        error = ERROR_NOT_SUPPORTED;
    } else if ((inBuffer == nullptr && inBufferSize != 0) ||
               (outBuffer == nullptr && outBufferSize != 0) || inBufferSize > MaxPayload ||
               bytesReturned == nullptr) {
        // The platform requires a bytes-returned pointer of a synchronous call
        // and its own system writes through it: a caller without one must not pass here.
        error = ERROR_INVALID_PARAMETER;
    } else if (handle->broken) {
        error = ERROR_GEN_FAILURE;
    } else {
        error = ExchangeControl(handle->fd, ioControlCode, inBuffer, inBufferSize, outBuffer,
                                outBufferSize, &returned, &handle->broken);
    }
    // Written on failure too. It is 0 when no full answer came, but a driver that sends a failing
    // status together with 8 output bytes gives FALSE and a count of 8.
    if (bytesReturned != nullptr) *bytesReturned = returned;
    if (error != ERROR_SUCCESS) {
        lumivarden::host::Diagnose("device: control request %08x failed: %s", ioControlCode,
                                   DescribeStatus(error));
        SetLastError(error);
        return FALSE;
    }
    lumivarden::host::Diagnose("device: control request %08x done", ioControlCode);
    return TRUE;
}

BOOL WINAPI CloseHandle(HANDLE object) {
    // Taken out of the table before the memory is freed, so that the table does not keep a pointer
    // to a deleted object.
    DeviceHandle* handle = deviceHandles.Remove(object);
    if (handle == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Closing the socket is the whole goodbye: the protocol has no close frame, and the driver
    // sees the end of the stream.
    close(handle->fd);
    delete handle;
    return TRUE;
}
