// lumivarden-lampd: a stand-in for the lamp driver that answers to "CIF1:".
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device_directory.h"
#include "device_socket.h"
#include "lamp_state.h"
#include "lampd_options.h"
#include "lampd_server.h"
#include "led.h"
#include "pid_lock.h"
#include "posix_io.h"
#include "socket_activation.h"

namespace {

using namespace lumivarden;

int stopWriteFd = -1;

void OnStopSignal(int) {
    const char byte = 0;
    const ssize_t ignored = write(stopWriteFd, &byte, 1);
    (void)ignored;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "lumivarden-lampd: %s\n", message.c_str());
    return 1;
}

int ListLeds(const lampd::Options& options) {
    std::vector<lampd::LedListing> leds;
    std::string error;
    if (!lampd::ListLeds(options.ledClassFolder, &leds, &error)) return Fail(error);
    std::size_t width = 4;
    for (const auto& led : leds) width = std::max(width, led.name.size());
    std::printf("%-*s  %10s  %7s  %s\n", static_cast<int>(width), "NAME", "BRIGHTNESS", "MAXIMUM",
                "FOR THIS USER");
    for (const auto& led : leds) {
        std::printf("%-*s  %10s  %7s  %s%s\n", static_cast<int>(width), led.name.c_str(),
                    led.brightness.c_str(), led.maximum.c_str(), led.way.c_str(),
                    led.torch ? "; the torch a plain driver takes" : "");
    }
    return 0;
}

// The LED's own lock, named after its real path: one driver per LED, whatever
// device folder or name each serves.
bool ClaimLed(const lampd::Led& led, host::FileDescriptor* lock, std::string* error) {
    const host::RuntimeDirectory locks = host::LocateRuntimeDirectory("leds");
    if (!device::PrepareRuntimeDirectory(locks, error)) return false;
    std::string name;
    for (char c : led.folder) name += c == '/' ? "%2F" : c == '%' ? "%25" : std::string(1, c);
    return lampd::ClaimForDriver(locks.path + "/" + name + ".lock", lock,
                                 "switches the LED " + led.folder, "", error);
}

// The pipe a stop signal writes a byte into, which the server watches.
class StopPipe {
  public:
    StopPipe() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        read_ = host::FileDescriptor(ends[0]);
        write_ = host::FileDescriptor(ends[1]);
        stopWriteFd = write_.get();
        // A closed terminal stops the driver as a request to stop does; a
        // reader of its output that goes away only makes those writes fail.
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (int stop : StopSignals) sigaction(stop, &action, nullptr);
        signal(SIGPIPE, SIG_IGN);
    }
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

// The request log, appended to; none when no path is given.
struct RequestLog {
    std::FILE* file = nullptr;
    RequestLog() = default;
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;
    ~RequestLog() {
        if (file != nullptr) std::fclose(file);
    }
};

// Puts the lamp back as it was last asked for; what the start line then says.
std::string Restore(const std::string& statePath, const lampd::Led* led) {
    std::string refused;
    const auto on = lampd::ReadLampState(statePath, &refused);
    if (!refused.empty()) {
        std::fprintf(stderr, "lumivarden-lampd: not restoring the lamp: %s\n", refused.c_str());
    }
    if (!on) return "";
    std::string why;
    if (led != nullptr && !lampd::SetLed(*led, *on, &why)) {
        std::fprintf(stderr, "lumivarden-lampd: cannot restore the lamp: %s\n", why.c_str());
        return "";
    }
    std::fputs(*on ? "lamp on\n" : "lamp off\n", stdout);
    std::fflush(stdout);
    return *on ? "; restored: on" : "; restored: off";
}

// The LED the driver switches: the one named; else the torch it finds, which,
// when it cannot be switched, the driver does without, saying why. What the
// start line says of it. False, saying why, only for a named LED.
bool TakeLed(const lampd::Options& options, lampd::Led* led, host::FileDescriptor* lock,
             std::string* said, std::string* error) {
    std::string name = options.led;
    const bool named = !name.empty();
    if (options.noLed) {
        *said = "no LED (--no-led), the lamp is printed";
        return false;
    }
    if (!named) name = lampd::FindTorch(options.ledClassFolder);
    if (name.empty()) {
        *said = "no torch or flash LED in " + options.ledClassFolder + ", the lamp is printed";
        return false;
    }
    if (lampd::OpenLed(name, options.ledClassFolder, options.brightness, led, error) &&
        ClaimLed(*led, lock, error)) {
        *said = "LED " + led->folder + (named ? ", " : ", the torch found, ") +
                lampd::DescribeWay(led->way);
        return true;
    }
    if (named) return false;
    std::fprintf(stderr, "lumivarden-lampd: the torch %s cannot be switched: %s\n", name.c_str(),
                 error->c_str());
    error->clear();
    *said = "the torch " + name + " cannot be switched, the lamp is printed";
    return false;
}

void SayServing(const lampd::Options& options, const lampd::DeviceSocket& device,
                const std::string& ledSaid, const std::string& restored) {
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

}  // namespace

int main(int argc, char** argv) {
    if (!host::OpenStandardStreams()) return 1;
    lampd::Options options;
    std::string error;
    if (!lampd::ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr,
                     "lumivarden-lampd: %s\nTry 'lumivarden-lampd --help' for more information.\n",
                     error.c_str());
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
    if (options.listLeds) return ListLeds(options);

    lampd::Led led;
    host::FileDescriptor ledLock;
    std::string ledSaid;
    const lampd::Led* withLed = TakeLed(options, &led, &ledLock, &ledSaid, &error) ? &led : nullptr;
    if (!error.empty()) return Fail(error);

    const host::RuntimeDirectory directory =
        options.deviceDirectory.empty() ? device::LocateDeviceDirectory()
                                        : host::RuntimeDirectory{options.deviceDirectory, ""};
    const std::string path = directory.path + "/" + options.deviceName;
    // A listener systemd made for the device's socket (socket activation).
    const int passed = lampd::PassedDescriptors();
    if (passed > 1) return Fail("systemd passed more than one socket: one is served");
    if (passed < 1 && !device::PrepareRuntimeDirectory(directory, &error)) return Fail(error);

    RequestLog log;
    if (!options.logPath.empty()) {
        log.file = std::fopen(options.logPath.c_str(), "ae");
        if (log.file == nullptr) {
            return Fail(options.logPath + ": cannot open log: " + std::strerror(errno));
        }
    }
    const StopPipe stop;
    if (!stop.ok()) return Fail(std::string("cannot create a pipe: ") + std::strerror(errno));

    lampd::DeviceSocket device;
    const bool served =
        passed == 1 ? lampd::AdoptDeviceSocket(path, lampd::FirstPassedDescriptor, &device, &error)
                    : lampd::OpenDeviceSocket(path, &device, &error);
    if (!served) return Fail(error);
    const std::string statePath = lampd::LampStatePath(options.deviceName);
    const auto setLamp = [&](bool on, std::string* why) {
        if (withLed != nullptr && !lampd::SetLed(led, on, why)) return false;
        std::string keeping;
        if (!statePath.empty() && !lampd::WriteLampState(statePath, on, &keeping)) {
            std::fprintf(stderr, "lumivarden-lampd: %s\n", keeping.c_str());
        }
        return true;
    };
    SayServing(options, device, ledSaid,
               options.restore ? Restore(statePath, withLed) : std::string());
    lampd::Serve({device.listener.get(), stdout, log.file, stop.readEnd(), setLamp});
    lampd::CloseDeviceSocket(device);
    return 0;
}
