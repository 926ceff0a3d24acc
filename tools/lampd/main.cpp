// lumivarden-lampd: a stand-in for the lamp driver that answers to "CIF1:".
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device_directory.h"
#include "device_socket.h"
#include "lamp_switch.h"
#include "lampd_options.h"
#include "lampd_server.h"
#include "led_listing.h"
#include "posix_io.h"
#include "socket_activation.h"

namespace {

using namespace lumivarden;

// The write end of the stop pipe, global because a signal handler is passed nothing but the
// signal's number. It is -1 except while a working StopPipe lives.
int stopWriteFd = -1;

// Calls nothing but write(), which is allowed inside a signal handler. The pipe does not block, so
// when it is full the write fails instead of hanging, and the bytes already waiting still wake the
// reader.
void OnStopSignal(int) {
    const char byte = 0;
    const ssize_t ignored = write(stopWriteFd, &byte, 1);
    (void)ignored;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "lumivarden-lampd: %s\n", message.c_str());
    return 1;
}

// A name as the table shows it: bytes that are not printable, a line break
// among them, escaped.
std::string Shown(const std::string& name) {
    std::string shown;
    for (const unsigned char c : name) {
        // The backslash is escaped too, so a name that really holds the text \x0a (shown as
        // \x5cx0a) differs from one with a line break (shown as \x0a). The loop's unsigned char
        // keeps a byte such as 0xC3 at two digits; sign-extended, it would print as ffffffc3.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            // Backslash, x, two hex digits and the closing NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            shown += escaped;
        }
    }
    return shown;
}

int ListLeds(const lampd::Options& options) {
    std::vector<lampd::LedListing> leds;
    std::string error;
    lampd::Logind logind;
    if (!lampd::ListLeds(options.ledClassFolder, logind, &leds, &error)) return Fail(error);
    // The length of "NAME", the least the column can be. Names are escaped before they are
    // measured, since escaping lengthens them: a, line break, b is 3 bytes but takes 6 columns.
    std::size_t width = 4;
    for (auto& led : leds) {
        led.name = Shown(led.name);
        width = std::max(width, led.name.size());
    }
    std::printf("%-*s  %10s  %7s  %s\n", static_cast<int>(width), "NAME", "BRIGHTNESS", "MAXIMUM",
                "FOR THIS USER");
    for (const auto& led : leds) {
        // The widths are minimums: a brightness of up to 10 digits fits its column, while a
        // maximum of more than 7 pushes the rest of its row to the right and is not cut.
        std::printf("%-*s  %10s  %7s  %s%s\n", static_cast<int>(width), led.name.c_str(),
                    led.brightness.c_str(), led.maximum.c_str(), led.way.c_str(),
                    led.torch ? "; the torch a plain driver takes" : "");
    }
    return 0;
}

// The pipe a stop signal writes a byte into, which the server watches.
class StopPipe {
  public:
    StopPipe() {
        int ends[2];
        // On failure no handler is installed and ok() stays false, which the caller must check
        // before it serves.
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        read_ = host::FileDescriptor(ends[0]);
        write_ = host::FileDescriptor(ends[1]);
        // Set before the handlers are installed, so that none can run while it is still -1.
        stopWriteFd = write_.get();
        // A closed terminal stops the driver as a request to stop does; a
        // reader of its output that goes away only makes those writes fail.
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        // The zeroed action has no SA_RESTART, so a stop signal can make a blocked system call
        // return EINTR.
        sigemptyset(&action.sa_mask);
        for (int stop : StopSignals) sigaction(stop, &action, nullptr);
        signal(SIGPIPE, SIG_IGN);
    }
    // The body runs before the members close the pipe, so the signals are ignored first; a handler
    // running later could write into a closed or reused descriptor. They stay ignored afterwards,
    // so a second Ctrl-C does not cut short the rest of the shutdown, main's LampSwitch included.
    ~StopPipe() {
        if (!ok()) return;
        for (int stop : StopSignals) signal(stop, SIG_IGN);  // the pipe goes away next
        stopWriteFd = -1;
    }
    StopPipe(const StopPipe&) = delete;
    StopPipe& operator=(const StopPipe&) = delete;
    bool ok() const { return read_.ok(); }
    int readEnd() const { return read_.get(); }

  private:
    static constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
    host::FileDescriptor read_;
    host::FileDescriptor write_;
};

// The request log, appended to; none when no path is given. Opened without
// waiting, and only a regular file or a device such as a terminal: a FIFO
// would hold the driver up whenever its reader does.
struct RequestLog {
    std::FILE* file = nullptr;
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    ~RequestLog() {
        if (file != nullptr) std::fclose(file);
    }

    bool Open(const std::string& path, std::string* error) {
        host::FileDescriptor fd(
            open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
        // Kept because the stat() below may overwrite errno.
        const int openError = errno;
        struct stat info {};
        // When the open failed, the path itself is looked at, so that a FIFO without a reader is
        // reported as the wrong kind of file and not with the bare ENXIO text.
        const bool known = fd.ok() ? fstat(fd.get(), &info) == 0 : stat(path.c_str(), &info) == 0;
        if (known && !S_ISREG(info.st_mode) && !S_ISCHR(info.st_mode)) {  // a FIFO fails with ENXIO
            *error = path + ": cannot log there: neither a file nor a device";
            return false;
        }
        // With the descriptor open, it was fstat() that failed and errno is its own; otherwise the
        // reason is the saved one from open().
        if (!fd.ok() || !known) {
            *error = path + ": cannot open log: " + std::strerror(fd.ok() ? errno : openError);
            return false;
        }
        // O_NONBLOCK was needed only for opening. Left on, a slow terminal would make log writes
        // fail with EAGAIN. The other flags, O_APPEND among them, are read first and kept.
        const int flags = fcntl(fd.get(), F_GETFL);
        if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0 ||
            (file = fdopen(fd.get(), "a")) == nullptr) {
            *error = path + ": cannot open log: " + std::strerror(errno);
            return false;
        }
        // From here the FILE owns the descriptor and the destructor's fclose() closes it; without
        // the release it would be closed twice. On the failures above, fd still owns it and closes
        // it.
        fd.release();
        return true;
    }
};

void SayServing(const lampd::Options& options, const lampd::DeviceSocket& device,
                const std::string& ledSaid, const std::string& restored) {
    // The restored text follows the LED's with nothing between them, so it must bring its own
    // separator.
    std::fprintf(stderr, "lumivarden-lampd: serving %s at %s%s; %s%s\n", options.deviceName.c_str(),
                 device.path.c_str(), device.inherited ? " (socket from systemd)" : "",
                 ledSaid.c_str(), restored.c_str());
    if (const mode_t mode = lampd::ModeOpenToOthers(device)) {
        std::fprintf(stderr,
                     "lumivarden-lampd: %s lets other users connect (mode %04o); they are "
                     "refused: only this user's processes may switch the lamp\n",
                     device.path.c_str(), static_cast<unsigned>(mode));
    }
}

// Serves the device until a stop signal; the exit status.
int ServeDevice(const lampd::Options& options, lampd::LampSwitch& lamp,
                const std::string& ledSaid) {
    std::string error;
    const host::RuntimeDirectory directory =
        options.deviceDirectory.empty() ? device::LocateDeviceDirectory()
                                        : host::RuntimeDirectory{options.deviceDirectory, ""};
    const std::string path = directory.path + "/" + options.deviceName;
    // A listener systemd made for the device's socket (socket activation).
    const int passed = lampd::PassedDescriptors();
    if (passed > 1) return Fail("systemd passed more than one socket: one is served");
    // The folder is prepared only when this process makes the socket itself; with a passed one,
    // the path is just handed to AdoptDeviceSocket.
    if (passed < 1 && !device::PrepareRuntimeDirectory(directory, &error)) return Fail(error);

    RequestLog log;
    if (!options.logPath.empty() && !log.Open(options.logPath, &error)) return Fail(error);
    // Made before the socket, so that a stop signal arriving while the socket is being set up
    // leaves a byte in the pipe for Serve to find, and does not kill the process before
    // CloseDeviceSocket.
    const StopPipe stop;
    if (!stop.ok()) return Fail(std::string("cannot create a pipe: ") + std::strerror(errno));

    lampd::DeviceSocket device;
    const bool served =
        passed == 1 ? lampd::AdoptDeviceSocket(path, lampd::FirstPassedDescriptor, &device, &error)
                    : lampd::OpenDeviceSocket(path, &device, &error);
    if (!served) return Fail(error);
    // Restore() runs only once the socket is there, so a start that fails earlier does not reach
    // it.
    SayServing(options, device, ledSaid, options.restore ? lamp.Restore() : std::string());
    // Requests reach the lamp through this callback, which holds it by reference; the lamp lives
    // in main and so outlasts the loop. log.file is null when no log was asked for.
    lampd::Serve({device.listener.get(), stdout, log.file, stop.readEnd()},
                 [&](lampd::Lamp setting, std::string* why) { return lamp.Set(setting, why); });
    lampd::CloseDeviceSocket(device);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything is opened: with descriptor 0, 1 or 2 closed, the next open() would
    // take its number, and output meant for a standard stream would land in that file.
    if (!host::OpenStandardStreams()) return 1;
    lampd::Options options;
    std::string error;
    if (!lampd::ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr,
                     "lumivarden-lampd: %s\nTry 'lumivarden-lampd --help' for more information.\n",
                     error.c_str());
        // 2 marks a wrong command line, 1 a failure while running.
        return 2;
    }
    if (options.help) {
        std::fputs(lampd::UsageText, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("lumivarden-lampd %s\n", LUMIVARDEN_VERSION);
        return 0;
    }
    // Returns before a LampSwitch exists, so listing neither starts the lamp nor makes a device
    // socket.
    if (options.listLeds) return ListLeds(options);
    lampd::LampSwitch lamp(options);
    std::string ledSaid;
    // The lamp starts before the socket is opened, so a lamp that cannot be used ends the driver
    // before any client can connect to a socket it made.
    if (!lamp.Start(&ledSaid, &error)) return Fail(error);
    return ServeDevice(options, lamp, ledSaid);
}
