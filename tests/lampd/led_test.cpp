// The stand-in driver switching an LED class device, shown with fake LED
// folders made of plain files.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "lamp_client.h"
#include "lamp_driver.h"
#include "test_support.h"
#include "winapi.h"

namespace {

namespace fs = std::filesystem;
using testing_support::LampDriver;
using testing_support::ReadFile;
using testing_support::RunToEnd;
using testing_support::ScopedEnv;
using testing_support::SwitchLamp;
using testing_support::TempDir;
using testing_support::WriteFile;

class LedTest : public ::testing::Test {
  protected:
    LedTest() {
        fs::create_directories(Led());
        WriteFile(Led() + "/max_brightness", "255\n");
        WriteFile(Led() + "/brightness", "0\n");
        fs::create_directories(Devices());
    }

    std::string Leds() const { return temp / "leds"; }
    std::string Led() const { return Leds() + "/white:flash"; }
    std::string Devices() const { return temp / "devices"; }
    std::string Brightness() const { return ReadFile(Led() + "/brightness"); }

    testing_support::Finished Start(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {LUMIVARDEN_LAMPD, "--device-dir", Devices()});
        return RunToEnd(arguments, {}, temp.path());
    }

    TempDir temp;
    ScopedEnv devices{"LUMIVARDEN_DEVICE_DIR", temp / "devices"};
    ScopedEnv runtime{"XDG_RUNTIME_DIR", temp / "run"};
    ScopedEnv state{"XDG_STATE_HOME", temp / "state"};
    // No logind to ask, unless a test brings one.
    ScopedEnv bus{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + temp / "no-bus"};
};

TEST_F(LedTest, OnWritesTheMaximumAndOffWritesZero) {
    LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led", Led()});
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(Brightness(), "255\n");
    EXPECT_TRUE(SwitchLamp(2));
    EXPECT_EQ(Brightness(), "0\n");
    EXPECT_EQ(driver.LampLines(), (std::vector<std::string>{"lamp on", "lamp off"}));
}

TEST_F(LedTest, FindsTheLedByNameAndTakesTheBrightnessGiven) {
    LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(),
                      {"--led-class-dir", Leds(), "--led", "white:flash", "--brightness", "10"});
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(Brightness(), "10\n");
}

TEST_F(LedTest, AFailedWriteIsAnsweredWithAnErrorAndTheDriverKeepsServing) {
    LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led", Led()});
    fs::remove(Led() + "/brightness");
    fs::create_directory(Led() + "/brightness");  // any write now fails
    EXPECT_FALSE(SwitchLamp(1));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));

    fs::remove(Led() + "/brightness");
    WriteFile(Led() + "/brightness", "0\n");
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(Brightness(), "255\n");
    EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
}

TEST_F(LedTest, RefusesToStartWithAClearReason) {
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string message;
    } cases[] = {
        {"unknown name",
         [] {},
         {"--led-class-dir", Leds(), "--led", "red:torch"},
         1,
         Leds() + "/red:torch: no such LED (see --list-leds)"},
        {"missing folder", [] {}, {"--led", temp / "nowhere"}, 1, temp / "nowhere: no such LED"},
        {"no maximum",
         [&] { fs::remove(Led() + "/max_brightness"); },
         {"--led", Led()},
         1,
         Led() + "/max_brightness: cannot read: No such file or directory"},
        {"maximum not a number",
         [&] { WriteFile(Led() + "/max_brightness", "lots\n"); },
         {"--led", Led()},
         1,
         Led() + "/max_brightness: does not hold a number"},
        {"no brightness file",
         [&] { fs::remove(Led() + "/brightness"); },
         {"--led", Led()},
         1,
         Led() + "/brightness: cannot write: No such file or directory"},
        {"brightness too high",
         [] {},
         {"--led", Led(), "--brightness", "256"},
         1,
         "--brightness 256 is out of range for this LED (1 to 255)"},
        {"brightness zero",
         [] {},
         {"--led", Led(), "--brightness", "0"},
         1,
         "--brightness 0 is out of range for this LED (1 to 255)"},
        {"brightness not a number",
         [] {},
         {"--led", Led(), "--brightness", "max"},
         2,
         "--brightness takes a whole number, not 'max'"},
        {"brightness without led", [] {}, {"--brightness", "5"}, 2, "--brightness goes with --led"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Led() + "/max_brightness", "255\n");
        WriteFile(Led() + "/brightness", "0\n");
        c.prepare();
        const auto started = Start(c.arguments);
        EXPECT_EQ(started.exitStatus, c.exitStatus);
        EXPECT_NE(started.err.find("lumivarden-lampd: " + c.message + "\n"), std::string::npos)
            << started.err;
        EXPECT_FALSE(testing_support::FileExists(Devices() + "/CIF1:"));
    }
}

// Without the right to write the LED, and with no logind to ask, the driver
// says what would grant it.
TEST_F(LedTest, RefusedLedNamesTheWaysThatWouldAllowIt) {
    std::vector<std::string> command = {LUMIVARDEN_LAMPD, "--device-dir", Devices(), "--led",
                                        Led()};
    if (geteuid() == 0) {
        if (const auto why = testing_support::NotStartableAsNobody(LUMIVARDEN_LAMPD, temp.path()))
            GTEST_SKIP() << *why;
        // Root writes anything: the driver runs as nobody, who reaches the LED but cannot write it.
        fs::permissions(temp.path(), fs::perms(0755));
        command.insert(command.begin(),
                       {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    } else {
        fs::permissions(Led() + "/brightness", fs::perms(0444));
    }
    const auto started = RunToEnd(command, {}, temp.path());
    EXPECT_EQ(started.exitStatus, 1);
    for (const std::string& words : std::vector<std::string>{
             Led() + "/brightness: cannot write: Permission denied; " +
                 (LUMIVARDEN_HAS_LOGIND ? "cannot reach the system bus"
                                        : "this build cannot ask logind"),
             "logind lets the user of the desktop's session set an LED",
             "90-lumivarden-leds.rules lets the group 'video' write it",
             "'sudo udevadm trigger --action=add --subsystem-match=leds'", "LUMIVARDEN_DEBUG=1"}) {
        EXPECT_NE(started.err.find(words), std::string::npos) << words << "\n" << started.err;
    }
}

TEST_F(LedTest, OneDriverSwitchesAnLedWhateverItsDeviceFolder) {
    LampDriver first(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led", Led()});
    fs::create_directories(temp / "elsewhere");
    const auto second = RunToEnd({LUMIVARDEN_LAMPD, "--device-dir", temp / "elsewhere", "--led",
                                  "white:flash", "--led-class-dir", Leds()},
                                 {}, temp.path());
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, "lumivarden-lampd: another driver (pid " + std::to_string(first.Pid()) +
                              ") already switches the LED " + fs::canonical(Led()).string() +
                              "; stop it first\n");
    EXPECT_FALSE(testing_support::FileExists(temp / "elsewhere/CIF1:"));
}

// After a reboot or a restart, the driver puts the lamp back as it was last
// asked to be, so that the next press does what it shows.
TEST_F(LedTest, RestoreSetsTheLastModeAskedFor) {
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        {
            LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led", Led()});
            EXPECT_TRUE(SwitchLamp(mode));
            driver.Stop(SIGTERM);
        }
        EXPECT_EQ(ReadFile(temp / "state/lumivarden/lampd/CIF1:"), mode == 1 ? "on\n" : "off\n");
        WriteFile(Led() + "/brightness", mode == 1 ? "0\n" : "255\n");  // as a reboot leaves it
        {
            LampDriver plain(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led", Led()});
            plain.ErrOnceStarted();
            EXPECT_EQ(Brightness(), mode == 1 ? "0\n" : "255\n");
            plain.Stop(SIGTERM);
        }
        LampDriver restoring(LUMIVARDEN_LAMPD, Devices(), temp.path(),
                             {"--led", Led(), "--restore"});
        const std::string started = restoring.ErrOnceStarted();
        EXPECT_NE(started.find(mode == 1 ? "restored: on" : "restored: off"), std::string::npos)
            << started;
        EXPECT_EQ(Brightness(), mode == 1 ? "255\n" : "0\n");
        EXPECT_EQ(restoring.LampLines(),
                  std::vector<std::string>{mode == 1 ? "lamp on" : "lamp off"});
        restoring.Stop(SIGTERM);
    }
}

TEST_F(LedTest, ListsTheLedsWithTheirBrightnessAndHowTheyCanBeSet) {
    fs::create_directories(Leds() + "/input3::capslock");  // no files: nothing can be told
    WriteFile(Led() + "/brightness", "7\n");
    const auto listed = Start({"--list-leds", "--led-class-dir", Leds()});
    EXPECT_EQ(listed.exitStatus, 0);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : testing_support::Lines(listed.out)) {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        rows.push_back(words);
    }
    using Row = std::vector<std::string>;
    EXPECT_EQ(rows, (std::vector<Row>{
                        Row{"NAME", "BRIGHTNESS", "MAXIMUM", "FOR", "THIS", "USER"},
                        Row{"input3::capslock", "?", "?", "cannot", "be", "set", "by", "this",
                            "user", "(see", "--help)"},
                        Row{"white:flash", "7", "255", "can", "be", "written", "directly"},
                    }));

    const auto missing = Start({"--list-leds", "--led-class-dir", temp / "none"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("cannot list LEDs"), std::string::npos) << missing.err;
}

}  // namespace
