#include "logind.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace lumivarden::lampd {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* LogindService = "org.freedesktop.login1";
constexpr const char* DefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";
// logind answers in milliseconds; an exchange, the connection to the bus
// included, that has not ended within a second is taken for hung (sd-bus
// would wait 25 s for a call, and 90 s for the bus's greeting)...
constexpr auto ExchangeLimit = std::chrono::seconds(1);
// ...and neither the bus nor logind is asked again for a while, so that the
// presses queued behind it fail at once.
constexpr auto QuietAfterFailure = std::chrono::seconds(30);

std::string NotAskedFor(const std::string& reason, Clock::duration left) {
    return reason + "; not asked again for " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(left).count()) + " s";
}

}  // namespace

// One exchange with logind over the system bus, within ExchangeLimit from its
// start, the bus's greeting included; the bus and its error are given back
// at the end.
class Exchange {
  public:
    explicit Exchange(Logind& logind) : logind_(logind), deadline_(Clock::now() + ExchangeLimit) {}
    ~Exchange() {
        sd_bus_error_free(&error_);
        sd_bus_unref(bus_);
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Connects and waits for the bus to greet us, within the time left.
    bool Open(std::string* error) {
        const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
        int result = sd_bus_new(&bus_);
        if (result >= 0) {
            result = sd_bus_set_address(
                bus_, address != nullptr && *address != '\0' ? address : DefaultSystemBus);
        }
        if (result >= 0) result = sd_bus_set_bus_client(bus_, 1);
        if (result >= 0) result = sd_bus_start(bus_);
        while (result >= 0 && (result = sd_bus_is_ready(bus_)) == 0) {
            result = sd_bus_process(bus_, nullptr);
            if (result != 0) continue;  // more to do at once, or a failure
            const std::uint64_t left = MicrosecondsLeft();
            result = left == 0 ? -ETIMEDOUT : sd_bus_wait(bus_, left);
        }
        if (result >= 0) return true;
        *error = logind_.KeepQuiet(
            result == -ETIMEDOUT
                ? std::string("the system bus did not answer within a second")
                : std::string("cannot reach the system bus: ") + std::strerror(-result));
        return false;
    }

    // Before each call: what is left of the exchange's time, at least a
    // microsecond (0 would be sd-bus's own 25 s).
    sd_bus* ForCall() {
        const std::uint64_t left = MicrosecondsLeft();
        sd_bus_set_method_call_timeout(bus_, left > 0 ? left : 1);
        return bus_;
    }
    sd_bus_error* error() { return &error_; }

    // What failed and why. A call that timed out says only that, and keeps
    // logind from being asked for a while.
    std::string Failure(const std::string& what, int result) {
        if (result == -ETIMEDOUT) return logind_.KeepQuiet("logind did not answer within a second");
        if (sd_bus_error_is_set(&error_)) {
            return what + ": " + (error_.message != nullptr ? error_.message : error_.name);
        }
        return what + ": " + std::strerror(-result);
    }

  private:
    std::uint64_t MicrosecondsLeft() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline_ - Clock::now());
        return left.count() > 0 ? static_cast<std::uint64_t>(left.count()) : 0;
    }

    Logind& logind_;
    Clock::time_point deadline_;
    sd_bus* bus_ = nullptr;
    sd_bus_error error_{};  // SD_BUS_ERROR_NULL, which is a C compound literal
};

namespace {

// The session logind names as this user's display session.
bool FindDisplaySession(Exchange& exchange, std::string* session, std::string* error) {
    sd_bus_message* reply = nullptr;
    const char* user = nullptr;
    int result = sd_bus_call_method(exchange.ForCall(), LogindService, "/org/freedesktop/login1",
                                    "org.freedesktop.login1.Manager", "GetUser", exchange.error(),
                                    &reply, "u", static_cast<std::uint32_t>(geteuid()));
    if (result >= 0) result = sd_bus_message_read(reply, "o", &user);
    std::string userPath = result >= 0 ? user : "";
    sd_bus_message_unref(reply);
    if (result < 0) {
        *error = exchange.Failure("logind knows no session of this user", result);
        return false;
    }
    reply = nullptr;
    const char* id = nullptr;
    const char* path = nullptr;
    result = sd_bus_get_property(exchange.ForCall(), LogindService, userPath.c_str(),
                                 "org.freedesktop.login1.User", "Display", exchange.error(), &reply,
                                 "(so)");
    if (result >= 0) result = sd_bus_message_read(reply, "(so)", &id, &path);
    const std::string found = result >= 0 ? path : "";
    const bool none = result >= 0 && *id == '\0';
    sd_bus_message_unref(reply);
    if (result < 0 || none) {
        *error = none ? "this user has no display session"
                      : exchange.Failure("logind does not say which is this user's display session",
                                         result);
        return false;
    }
    *session = found;
    return true;
}

// What logind checks before it sets an LED for a session: that the session
// has a seat and is in its foreground (and that the LED is of that seat, which
// the caller compares).
bool FindForegroundSeat(Exchange& exchange, const std::string& session, std::string* seat,
                        std::string* error) {
    sd_bus_message* reply = nullptr;
    const char* id = nullptr;
    const char* path = nullptr;
    int result = sd_bus_get_property(exchange.ForCall(), LogindService, session.c_str(),
                                     "org.freedesktop.login1.Session", "Seat", exchange.error(),
                                     &reply, "(so)");
    if (result >= 0) result = sd_bus_message_read(reply, "(so)", &id, &path);
    const std::string found = result >= 0 ? id : "";
    sd_bus_message_unref(reply);
    if (result < 0) {
        *error = exchange.Failure("logind does not say the seat of this user's session", result);
        return false;
    }
    if (found.empty()) {
        *error = "this user's display session has no seat, so logind sets no LED for it";
        return false;
    }
    int active = 0;
    result = sd_bus_get_property_trivial(exchange.ForCall(), LogindService, session.c_str(),
                                         "org.freedesktop.login1.Session", "Active",
                                         exchange.error(), 'b', &active);
    if (result < 0) {
        *error =
            exchange.Failure("logind does not say whether this user's session is active", result);
        return false;
    }
    if (active == 0) {
        *error = "this user's display session is not in the foreground of its seat";
        return false;
    }
    *seat = found;
    return true;
}

}  // namespace

bool Logind::MayAsk(std::string* error) const {
    const auto left = quietUntil_ - Clock::now();
    if (left <= Clock::duration::zero()) return true;
    *error = NotAskedFor(quietReason_, left);
    return false;
}

std::string Logind::KeepQuiet(const std::string& why) {
    quietReason_ = why;
    quietUntil_ = Clock::now() + QuietAfterFailure;
    return NotAskedFor(why, QuietAfterFailure);
}

bool Logind::FindSeat(std::string* seat, std::string* error) {
    if (!MayAsk(error)) return false;
    Exchange exchange(*this);
    std::string session;
    return exchange.Open(error) && FindDisplaySession(exchange, &session, error) &&
           FindForegroundSeat(exchange, session, seat, error);
}

bool Logind::SetBrightness(const std::string& led, unsigned brightness, std::string* error) {
    // The session is found anew each time, on the bus the call then takes: the
    // user may have logged in again since.
    if (!MayAsk(error)) return false;
    Exchange exchange(*this);
    std::string session;
    if (!exchange.Open(error) || !FindDisplaySession(exchange, &session, error)) return false;
    const int result = sd_bus_call_method(exchange.ForCall(), LogindService, session.c_str(),
                                          "org.freedesktop.login1.Session", "SetBrightness",
                                          exchange.error(), nullptr, "ssu", "leds", led.c_str(),
                                          static_cast<std::uint32_t>(brightness));
    if (result < 0) {
        *error = exchange.Failure("logind refused to set it", result);
        return false;
    }
    return true;
}

}  // namespace lumivarden::lampd
