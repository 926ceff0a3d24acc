#include "logind.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace lumivarden::lampd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* Logind = "org.freedesktop.login1";
// logind answers in milliseconds; one that has not within a second is taken
// for hung (sd-bus would wait 25 s while the presses queue behind it)...
constexpr std::uint64_t CallTimeoutMicroseconds = 1000000;
// ...and is not asked again for a while, so that those presses fail at once.
constexpr auto QuietAfterTimeout = std::chrono::seconds(30);
Clock::time_point quietUntil;

std::string NotAskedFor(Clock::duration left) {
    return "logind did not answer within a second; not asked again for " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(left).count()) + " s";
}

// False, saying so, while logind is not to be asked after a timeout.
bool MayAsk(std::string* error) {
    const auto left = quietUntil - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    *error = NotAskedFor(left);
    return false;
}

// The system bus for one exchange, and its error; both given back at the end.
class Bus {
  public:
    Bus() {
        opened_ = sd_bus_open_system(&bus_);
        if (opened_ >= 0) sd_bus_set_method_call_timeout(bus_, CallTimeoutMicroseconds);
    }
    ~Bus() {
        sd_bus_error_free(&error_);
        sd_bus_unref(bus_);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    bool Open(std::string* error) {
        if (opened_ >= 0) return true;
        *error = std::string("cannot reach the system bus: ") + std::strerror(-opened_);
        return false;
    }
    // What failed and why. A call that timed out says only that, and keeps
    // logind from being asked for a while.
    std::string Failure(const std::string& what, int result) const {
        if (result != -ETIMEDOUT) return what + ": " + Reason(result);
        quietUntil = Clock::now() + QuietAfterTimeout;
        return NotAskedFor(QuietAfterTimeout);
    }
    sd_bus* get() { return bus_; }
    sd_bus_error* error() { return &error_; }
    // What went wrong, from logind's answer or from the call.
    std::string Reason(int result) const {
        if (sd_bus_error_is_set(&error_)) {
            return std::string(error_.message != nullptr ? error_.message : error_.name);
        }
        return std::strerror(-result);
    }

  private:
    sd_bus* bus_ = nullptr;
    sd_bus_error error_{};  // SD_BUS_ERROR_NULL, which is a C compound literal
    int opened_ = 0;
};

// The session logind names as this user's display session.
bool FindDisplaySession(Bus& bus, std::string* session, std::string* error) {
    sd_bus_message* reply = nullptr;
    const char* user = nullptr;
    int result = sd_bus_call_method(bus.get(), Logind, "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "GetUser", bus.error(),
                                    &reply, "u", static_cast<std::uint32_t>(geteuid()));
    if (result >= 0) result = sd_bus_message_read(reply, "o", &user);
    std::string userPath = result >= 0 ? user : "";
    sd_bus_message_unref(reply);
    if (result < 0) {
        *error = bus.Failure("logind knows no session of this user", result);
        return false;
    }
    reply = nullptr;
    const char* id = nullptr;
    const char* path = nullptr;
    result = sd_bus_get_property(bus.get(), Logind, userPath.c_str(), "org.freedesktop.login1.User",
                                 "Display", bus.error(), &reply, "(so)");
    if (result >= 0) result = sd_bus_message_read(reply, "(so)", &id, &path);
    const std::string found = result >= 0 ? path : "";
    const bool none = result >= 0 && *id == '\0';
    sd_bus_message_unref(reply);
    if (result < 0 || none) {
        *error =
            none ? "this user has no display session"
                 : bus.Failure("logind does not say which is this user's display session", result);
        return false;
    }
    *session = found;
    return true;
}

}  // namespace

bool HasDisplaySession(std::string* error) {
    if (!MayAsk(error)) return false;
    Bus bus;
    std::string session;
    return bus.Open(error) && FindDisplaySession(bus, &session, error);
}

bool SetBrightnessThroughLogind(const std::string& led, unsigned brightness, std::string* error) {
    // The session is found anew each time, on the bus the call then takes: the
    // user may have logged in again since.
    if (!MayAsk(error)) return false;
    Bus bus;
    std::string session;
    if (!bus.Open(error) || !FindDisplaySession(bus, &session, error)) return false;
    const int result = sd_bus_call_method(
        bus.get(), Logind, session.c_str(), "org.freedesktop.login1.Session", "SetBrightness",
        bus.error(), nullptr, "ssu", "leds", led.c_str(), static_cast<std::uint32_t>(brightness));
    if (result < 0) {
        *error = bus.Failure("logind refused to set it", result);
        return false;
    }
    return true;
}

}  // namespace lumivarden::lampd
