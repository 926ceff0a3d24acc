// The stand-in driver and logind: an LED the user may not write is set through
// the user's display session, against a stand-in for logind (python3-dbusmock)
// on a private bus. Root may write any file, so as root the driver runs as
// nobody here.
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
        for (const char* folder : {"devices", "state", "run"}) {
            fs::create_directories(temp / folder);
            if (Root()) {
                ASSERT_EQ(chown((temp / folder).c_str(), Nobody, Nobody), 0);
            }
        }
        fs::create_directories(Led());
        WriteFile(Led() + "/max_brightness", "255\n");
        WriteFile(Led() + "/brightness", "0\n");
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
    std::string Led() const { return temp / "leds/white:flash"; }
    std::string Calls() const {
        return testing_support::FileExists(temp / "calls") ? ReadFile(temp / "calls") : "";
    }

    enum class Logind { Answers, Refuses, HangsTurningOn };

    // logind's stand-in, once it owns its name on the bus.
    void StartLogind(Logind behaviour) {
        const auto flag = [&](Logind when) { return behaviour == when ? "true" : "false"; };
        const std::string parameters = "{\"uid\": " + std::to_string(Root() ? Nobody : geteuid()) +
                                       ", \"log\": \"" + temp / "calls" +
                                       "\", \"refuse\": " + flag(Logind::Refuses) +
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

TEST_F(LogindTest, ElseLogindIsAskedWithTheLedsNameAndBrightness) {
    StartLogind(Logind::Answers);
    LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path(), {"--led", Led()}, "", true,
                      Unprivileged());
    EXPECT_TRUE(Press(1));
    EXPECT_TRUE(Press(2));
    // First the brightness it has, to see that logind will set it at all.
    EXPECT_EQ(Calls(), "leds white:flash 0\nleds white:flash 255\nleds white:flash 0\n");
    EXPECT_EQ(ReadFile(Led() + "/brightness"), "0\n");
    EXPECT_NE(driver.Err().find("LED " + Led() + ", set through logind"), std::string::npos)
        << driver.Err();
}

TEST_F(LogindTest, ALogindRefusalIsReported) {
    StartLogind(Logind::Refuses);
    std::vector<std::string> command = Unprivileged();
    command.insert(command.end(), {LUMIVARDEN_LAMPD, "--led", Led()});
    const auto started = RunToEnd(command, {}, temp.path());
    EXPECT_EQ(started.exitStatus, 1);
    EXPECT_NE(
        started.err.find(Led() + "/brightness: cannot write: Permission denied; logind refused to "
                                 "set it: Not in control."),
        std::string::npos)
        << started.err;
    EXPECT_FALSE(testing_support::FileExists(temp / "devices/CIF1:"));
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
    EXPECT_EQ(Calls(), "leds white:flash 0\nleds white:flash 255\n");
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

// The listing says what logind answers to the brightness the LED has, as the
// start asks it, rather than promising what logind then refuses.
TEST_F(LogindTest, TheListingTriesLogindAsTheStartDoes) {
    StartLogind(Logind::Refuses);
    std::vector<std::string> command = Unprivileged();
    command.insert(command.end(),
                   {LUMIVARDEN_LAMPD, "--list-leds", "--led-class-dir", temp / "leds"});
    const auto listed = RunToEnd(command, {}, temp.path());
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    EXPECT_NE(listed.out.find("white:flash           0      255  not through logind: logind "
                              "refused to set it: Not in control"),
              std::string::npos)
        << listed.out;
}

}  // namespace
