// The stand-in driver and logind: an LED of the machine's LED class that the
// user may not write is set through the user's display session, against a
// stand-in for logind (python3-dbusmock) on a private bus, which writes down
// every call and sets the LED in the folder the test declares for that class.
// Whether logind would set an LED is learnt without setting any. Root may
// write any file, so as root the driver runs as nobody here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "lamp_client.h"
#include "lamp_driver.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Child;
using testing_support::LampDriver;
using testing_support::ReadFile;
using testing_support::RunToEnd;
using testing_support::ScopedEnv;
using testing_support::SwitchLamp;
using testing_support::TempDir;
using testing_support::WaitFor;
using testing_support::WriteFile;

const char* const Python = "/usr/bin/python3";
const uid_t Nobody = 65534;

bool Succeeds(const std::vector<std::string>& argv, const std::string& folder) {
    return RunToEnd(argv, {}, folder).exitStatus == 0;
}

class LogindTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!LUMIVARDEN_HAS_LOGIND) {
            GTEST_SKIP() << "this build has no logind: libsystemd was not found for its target";
        }
        if (Root()) {
            if (const auto why =
                    testing_support::NotStartableAsNobody(LUMIVARDEN_LAMPD, temp.path()))
                GTEST_SKIP() << *why;
        }
        if (!Succeeds({Python, "-c", "import dbusmock"}, temp.path()) ||
            !testing_support::FileExists("/usr/bin/dbus-daemon")) {
            GTEST_SKIP() << "needs dbus-daemon and python3-dbusmock";
        }
        // Reachable by nobody, who then owns what the driver writes.
        fs::permissions(temp.path(), fs::perms(0755));
        for (const char* folder : {"devices", "state", "run", "locks"}) {
            fs::create_directories(temp / folder);
            if (Root()) {
                ASSERT_EQ(chown((temp / folder).c_str(), Nobody, Nobody), 0);
            }
        }
        fs::permissions(temp / "locks", fs::perms(01777));
        for (const std::string& led : {Led(), Leds() + "/input3::capslock"}) {
            fs::create_directories(led);
            WriteFile(led + "/max_brightness", led == Led() ? "255\n" : "1\n");
            WriteFile(led + "/brightness", led == Led() ? "0\n" : "1\n");
        }
        WriteFile(temp / "bus.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                  "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>system</type><listen>unix:path=" +
                      temp / "bus" +
                      "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                      "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
                      "<allow receive_sender=\"*\"/>"
                      "</policy></busconfig>\n");
        bus = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + temp / "bus.conf",
                                     "--nofork", "--nopidfile", "--nosyslog"},
            std::vector<std::string>{}, temp.path());
        ASSERT_TRUE(WaitFor([&] { return testing_support::FileExists(temp / "bus"); }));
    }

    static bool Root() { return geteuid() == 0; }
    std::string Leds() const { return temp / "leds"; }
    std::string Led() const { return Leds() + "/white:flash"; }
    std::string Calls() const {
        return testing_support::FileExists(temp / "calls") ? ReadFile(temp / "calls") : "";
    }

    enum class Logind { Answers, Refuses, HangsTurningOn };

    // logind's stand-in, once it owns its name on the bus; the user's session
    // on the seat ("" for none), in its foreground or not.
    void StartLogind(Logind behaviour, const std::string& seat = "seat0", bool active = true) {
        const auto flag = [&](Logind when) { return behaviour == when ? "true" : "false"; };
        const std::string parameters = "{\"uid\": " + std::to_string(Root() ? Nobody : geteuid()) +
                                       ", \"log\": \"" + temp / "calls" + "\", \"leds\": \"" +
                                       Leds() + "\", \"seat\": \"" + seat +
                                       "\", \"active\": " + (active ? "true" : "false") +
                                       ", \"refuse\": " + flag(Logind::Refuses) +
                                       ", \"hang_on\": " + flag(Logind::HangsTurningOn) + "}";
        const std::string mock = LUMIVARDEN_SOURCE_DIR "/tests/lampd/mock_logind.py";
        logind = std::make_unique<Child>(
            std::vector<std::string>{Python, "-m", "dbusmock", "--system", "--template", mock,
                                     "--parameters", parameters},
            std::vector<std::string>{}, temp.path());
        ASSERT_TRUE(WaitFor([&] {
            return RunToEnd({"/usr/bin/dbus-send", "--bus=" + address, "--print-reply",
                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.login1"},
                            {}, temp.path())
                       .out.find("boolean true") != std::string::npos;
        })) << logind->Err();
    }

    // The driver as a user who may not write the LED: nobody, when we are root.
    std::vector<std::string> Unprivileged() {
        if (Root()) return {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        fs::permissions(Led() + "/brightness", fs::perms(0444));
        return {};
    }

    // A press as the unprivileged driver's user, who alone trusts its device
    // folder; whether the request succeeded.
    bool Press(std::uint8_t mode) {
        std::vector<std::string> command = Unprivileged();
        command.insert(command.end(), {LUMIVARDEN_SWITCH_LAMP, std::to_string(mode)});
        return RunToEnd(command, {}, temp.path()).exitStatus == 0;
    }

    TempDir temp;
    std::string address = "unix:path=" + temp / "bus";
    ScopedEnv systemBus{"DBUS_SYSTEM_BUS_ADDRESS", address};
    ScopedEnv devices{"LUMIVARDEN_DEVICE_DIR", temp / "devices"};
    ScopedEnv state{"XDG_STATE_HOME", temp / "state"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", temp / "run"};
    // The test's LED folder stands for the machine's LED class.
    ScopedEnv systemClass{"LUMIVARDEN_TEST_LED_CLASS", Leds()};
    ScopedEnv udev{"LUMIVARDEN_TEST_UDEV_DATA", temp / "udev"};
    ScopedEnv locks{"LUMIVARDEN_TEST_LOCK_DIR", temp / "locks"};
    std::unique_ptr<Child> bus;
    std::unique_ptr<Child> logind;
};

TEST_F(LogindTest, TheLedIsWrittenDirectlyWhereTheUserMay) {
    StartLogind(Logind::Answers);
    // This driver runs as us, so in folders of our own, not nobody's.
    const ScopedEnv devices("LUMIVARDEN_DEVICE_DIR", temp / "own/devices");
    const ScopedEnv state("XDG_STATE_HOME", temp / "own/state");
    LampDriver driver(LUMIVARDEN_LAMPD, temp / "own/devices", temp.path(), {"--led", Led()});
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(ReadFile(Led() + "/brightness"), "255\n");
    EXPECT_EQ(Calls(), "");
    EXPECT_NE(driver.Err().find("written directly"), std::string::npos) << driver.Err();
}

TEST_F(LogindTest, ElseLogindIsAskedWithTheLedsNameAndBrightnessAtEachPressAlone) {
    StartLogind(Logind::Answers);
    LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path(), {"--led", Led()}, "", true,
                      Unprivileged());
    driver.ErrOnceStarted();
    EXPECT_EQ(Calls(), "");  // the start learns that logind would set it, and sets nothing
    EXPECT_TRUE(Press(1));
    EXPECT_EQ(ReadFile(Led() + "/brightness"), "255\n");
    EXPECT_TRUE(Press(2));
    EXPECT_EQ(Calls(), "leds white:flash 255\nleds white:flash 0\n");
    EXPECT_EQ(ReadFile(Led() + "/brightness"), "0\n");
    EXPECT_EQ(ReadFile(Leds() + "/input3::capslock/brightness"), "1\n");
    EXPECT_NE(driver.Err().find("LED " + Led() + ", set through logind"), std::string::npos)
        << driver.Err();
}

// What logind checks before it sets an LED for a session is checked at the
// start, without setting it: a refusal stops a driver named an LED, and
// nothing is asked of logind but about the session.
TEST_F(LogindTest, AnLedLogindWouldNotSetIsRefusedAtTheStartWithoutSettingIt) {
    const struct {
        const char* name;
        std::string seat;
        bool active;
        std::string ledSeat;  // as udev's database says it; empty: none said, seat0
        std::string why;
    } cases[] = {
        {"a session without a seat", "", true, "",
         "this user's display session has no seat, so logind sets no LED for it"},
        {"a session in the background", "seat0", false, "",
         "this user's display session is not in the foreground of its seat"},
        {"an LED of another seat", "seat0", true, "seat1",
         "the LED is on seat1, this user's session on seat0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StartLogind(Logind::Answers, c.seat, c.active);
        fs::remove_all(temp / "udev");
        if (!c.ledSeat.empty()) {
            fs::create_directories(temp / "udev");
            WriteFile(temp / "udev/+leds:white:flash", "E:ID_SEAT=" + c.ledSeat + "\nG:seat\n");
        }
        std::vector<std::string> command = Unprivileged();
        command.insert(command.end(), {LUMIVARDEN_LAMPD, "--led", Led()});
        const auto started = RunToEnd(command, {}, temp.path());
        EXPECT_EQ(started.exitStatus, 1);
        EXPECT_NE(
            started.err.find(Led() + "/brightness: cannot write: Permission denied; " + c.why),
            std::string::npos)
            << started.err;
        EXPECT_EQ(Calls(), "");
        EXPECT_EQ(ReadFile(Led() + "/brightness"), "0\n");
        EXPECT_FALSE(testing_support::FileExists(temp / "devices/CIF1:"));
        logind.reset();
    }
}

// logind names an LED by its name alone, and so would set the machine's LED
// of that name: an LED of any other folder is set by its file or not at all.
TEST_F(LogindTest, AnLedOfAnotherFolderIsNeverSetThroughLogind) {
    StartLogind(Logind::Answers);
    const std::string other = temp / "other/white:flash";
    fs::create_directories(other);
    WriteFile(other + "/max_brightness", "255\n");
    WriteFile(other + "/brightness", "0\n");
    if (!Root()) fs::permissions(other + "/brightness", fs::perms(0444));
    // Named, it stops the driver.
    std::vector<std::string> command = Unprivileged();
    command.insert(command.end(), {LUMIVARDEN_LAMPD, "--led", other});
    const auto started = RunToEnd(command, {}, temp.path());
    EXPECT_EQ(started.exitStatus, 1);
    EXPECT_NE(started.err.find(other +
                               "/brightness: cannot write: Permission denied; logind sets "
                               "only the LEDs of " +
                               Leds()),
              std::string::npos)
        << started.err;
    // Found as the torch of the folder chosen, it leaves the lamp printed.
    LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path(),
                      {"--led-class-dir", temp / "other"}, "", true, Unprivileged());
    EXPECT_NE(driver.ErrOnceStarted().find("the torch white:flash cannot be switched"),
              std::string::npos)
        << driver.Err();
    EXPECT_TRUE(Press(1));
    EXPECT_EQ(Calls(), "");
    EXPECT_EQ(ReadFile(Led() + "/brightness"), "0\n");
    EXPECT_EQ(ReadFile(other + "/brightness"), "0\n");
}

// logind's refusal at a press fails that press, saying why.
TEST_F(LogindTest, ALogindRefusalFailsThePress) {
    StartLogind(Logind::Refuses);
    LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path(), {"--led", Led()}, "", true,
                      Unprivileged());
    EXPECT_FALSE(Press(1));
    EXPECT_NE(driver.Err().find(Led() + ": cannot set it through logind: logind refused to set it: "
                                        "Not in control"),
              std::string::npos)
        << driver.Err();
    EXPECT_EQ(ReadFile(Led() + "/brightness"), "0\n");
}

// A logind that does not answer holds up one press for a second, not sd-bus's
// 25, and is then left alone for a while: the presses queued behind it fail at
// once instead of each waiting in turn.
TEST_F(LogindTest, AHungLogindHoldsUpOnePressBrieflyAndTheNextNotAtAll) {
    StartLogind(Logind::HangsTurningOn);
    LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path(), {"--led", Led()}, "", true,
                      Unprivileged());
    using std::chrono::steady_clock;
    auto start = steady_clock::now();
    EXPECT_FALSE(Press(1));
    const auto first = steady_clock::now() - start;
    start = steady_clock::now();
    EXPECT_FALSE(Press(2));
    const auto second = steady_clock::now() - start;
    EXPECT_LT(first, testing_support::Scaled(std::chrono::milliseconds(2500)));
    EXPECT_LT(second, testing_support::Scaled(std::chrono::milliseconds(500)));
    EXPECT_EQ(Calls(), "leds white:flash 255\n");
    EXPECT_NE(driver.Err().find("logind did not answer within a second; not asked again for 30 s"),
              std::string::npos)
        << driver.Err();
}

// A system bus that hangs (its daemon stopped) takes the connection but never
// answers its greeting: the press waits about a second for it, as for a hung
// logind, and the presses after it are not held up at all (sd-bus alone waits
// 90 s for the greeting, and again at each press).
TEST_F(LogindTest, AHungSystemBusHoldsUpOnePressBrieflyAndTheNextNotAtAll) {
    StartLogind(Logind::Answers);
    LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path(), {"--led", Led()}, "", true,
                      Unprivileged());
    bus->Signal(SIGSTOP);
    using std::chrono::steady_clock;
    auto start = steady_clock::now();
    const bool first = Press(1);
    const auto firstTook = steady_clock::now() - start;
    start = steady_clock::now();
    const bool second = Press(2);
    const auto secondTook = steady_clock::now() - start;
    bus->Signal(SIGCONT);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_LT(firstTook, testing_support::Scaled(std::chrono::milliseconds(2500)));
    EXPECT_LT(secondTook, testing_support::Scaled(std::chrono::milliseconds(500)));
    EXPECT_NE(driver.Err().find("the system bus did not answer within a second; not asked again "
                                "for 30 s"),
              std::string::npos)
        << driver.Err();
}

// The listing only reads: it says how each LED could be set, asking logind
// about the user's session alone, and sets no LED (writing an LED's brightness
// would take away its trigger: a capslock LED would stop following its key).
TEST_F(LogindTest, TheListingSetsNoLed) {
    for (const std::string seat : {"seat0", ""}) {
        SCOPED_TRACE("seat " + seat);
        StartLogind(Logind::Answers, seat);
        std::vector<std::string> command = Unprivileged();
        if (!Root()) fs::permissions(Leds() + "/input3::capslock/brightness", fs::perms(0444));
        command.insert(command.end(), {LUMIVARDEN_LAMPD, "--list-leds", "--led-class-dir", Leds()});
        const auto listed = RunToEnd(command, {}, temp.path());
        EXPECT_EQ(listed.exitStatus, 0) << listed.err;
        const std::string way = seat.empty() ? "cannot be set: brightness: cannot write: "
                                               "Permission denied; this user's display session "
                                               "has no seat"
                                             : "can be set through logind";
        EXPECT_NE(listed.out.find("input3::capslock           1        1  " + way),
                  std::string::npos)
            << listed.out;
        EXPECT_NE(listed.out.find("white:flash                0      255  " + way),
                  std::string::npos)
            << listed.out;
        EXPECT_EQ(Calls(), "");
        EXPECT_EQ(ReadFile(Led() + "/brightness"), "0\n");
        EXPECT_EQ(ReadFile(Leds() + "/input3::capslock/brightness"), "1\n");
        logind.reset();
    }
}

}  // namespace
