// The stand-in driver switching an LED class device, shown with fake LED
// folders made of plain files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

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
    // Where every driver locks the LED it switches, whoever started it.
    ScopedEnv locks{"LUMIVARDEN_TEST_LOCK_DIR", temp.path()};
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
    ASSERT_EQ(mkfifo((Led() + "/brightness").c_str(), 0600), 0);  // nor waits on a FIFO
    EXPECT_FALSE(SwitchLamp(1));
    EXPECT_NE(driver.Err().find(Led() + "/brightness: is a FIFO, not an LED's file"),
              std::string::npos)
        << driver.Err();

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
         Led() + ": not an LED: a folder without max_brightness"},
        {"maximum not a number",
         [&] { WriteFile(Led() + "/max_brightness", "lots\n"); },
         {"--led", Led()},
         1,
         Led() + "/max_brightness: does not hold a number"},
        {"no brightness file",
         [&] { fs::remove(Led() + "/brightness"); },
         {"--led", Led()},
         1,
         Led() + ": not an LED: a folder without brightness"},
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
        {"brightness without an led",
         [] {},
         {"--brightness", "5", "--no-led"},
         2,
         "--brightness goes with an LED, not with --no-led"},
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

// Without the right to write the LED the driver says what would grant it: an
// LED of the machine's LED class is asked of logind (here there is none to
// ask), one of another folder never is, since logind names LEDs by name alone
// and would set the machine's LED of that name.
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
    const struct {
        const char* name;
        std::string systemClass;
        std::string why;
    } cases[] = {
        {"an LED of the machine's class", Leds(),
         LUMIVARDEN_HAS_LOGIND ? "cannot reach the system bus" : "this build cannot ask logind"},
        {"an LED of another folder", temp / "elsewhere",
         "logind sets only the LEDs of " + temp / "elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedEnv systemClass("LUMIVARDEN_TEST_LED_CLASS", c.systemClass);
        const auto started = RunToEnd(command, {}, temp.path());
        EXPECT_EQ(started.exitStatus, 1);
        // What the user acts on, whatever the words around it: the file and
        // why, each way with what it needs, and how to see more.
        for (const std::string& words : std::vector<std::string>{
                 Led() + "/brightness: cannot write: Permission denied; " + c.why, "logind",
                 "90-lumivarden-leds.rules", "'video'",
                 "'sudo udevadm trigger --action=add --subsystem-match=leds'",
                 "LUMIVARDEN_DEBUG=1"}) {
            EXPECT_NE(started.err.find(words), std::string::npos) << words << "\n" << started.err;
        }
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

// Started with no LED named, the driver takes the torch of the class folder
// as a phone's kernel names it: torch before flash, a plain name before a
// numbered one, white before other colours, the lower number, then the name.
// It switches that LED's brightness alone, never the camera flash's files,
// and --list-leds marks the same LED.
TEST_F(LedTest, APlainDriverTakesTheTorchItFinds) {
    const struct {
        std::vector<std::string> leds;
        std::string taken;  // empty: none, the lamp printed
    } cases[] = {
        // The ranking's every rule is torch_rank_test's; here, a driver's whole start on a few.
        {{"white:flash", "green:status", "input3::capslock"}, "white:flash"},  // PinePhone
        {{"white:flash", "white:torch"}, "white:torch"},                       // Librem 5
        {{"white:flash-0", "white:flash-1"}, "white:flash-0"},                 // Pixel 3
        {{"white:flash_1", "white:flashlight", "torch-x", "mmc0::"}, ""},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken.empty() ? "none" : c.taken);
        const std::string leds = temp / ("class" + std::to_string(++round));
        for (const std::string& name : c.leds) {
            const fs::path led = fs::path(leds) / name;
            fs::create_directories(led);
            WriteFile(led / "max_brightness", "7\n");
            WriteFile(led / "brightness", "0\n");
            WriteFile(led / "flash_brightness", "0\n");
            WriteFile(led / "flash_strobe", "0\n");
        }
        const ScopedEnv classFolder("LUMIVARDEN_LED_CLASS_DIR", leds);
        {
            LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path());
            EXPECT_NE(
                driver.ErrOnceStarted().find(
                    c.taken.empty() ? "no torch or flash LED in " + leds + ", the lamp is printed"
                                    : "LED " + fs::canonical(leds + "/" + c.taken).string() +
                                          ", the torch found, written directly"),
                std::string::npos)
                << driver.Err();
            EXPECT_TRUE(SwitchLamp(1));
            EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
        }
        for (const std::string& name : c.leds) {
            SCOPED_TRACE(name);
            const fs::path led = fs::path(leds) / name;
            EXPECT_EQ(ReadFile(led / "brightness"), name == c.taken ? "7\n" : "0\n");
            EXPECT_EQ(ReadFile(led / "flash_brightness"), "0\n");
            EXPECT_EQ(ReadFile(led / "flash_strobe"), "0\n");
        }
        const auto listed = Start({"--list-leds"});
        for (const std::string& line : testing_support::Lines(listed.out)) {
            const bool marked = line.find("; the torch a plain driver takes") != std::string::npos;
            EXPECT_EQ(marked, !c.taken.empty() && line.rfind(c.taken + " ", 0) == 0) << line;
        }
    }
}

// The found torch is lit at --brightness where one is given; --no-led leaves
// every LED alone.
TEST_F(LedTest, TheFoundTorchTakesTheBrightnessGivenAndNoLedTakesNone) {
    const ScopedEnv classFolder("LUMIVARDEN_LED_CLASS_DIR", Leds());
    {
        LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--brightness", "40"});
        EXPECT_TRUE(SwitchLamp(1));
        EXPECT_EQ(Brightness(), "40\n");
        EXPECT_TRUE(SwitchLamp(2));
    }
    LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--no-led"});
    EXPECT_NE(driver.ErrOnceStarted().find("no LED (--no-led), the lamp is printed"),
              std::string::npos)
        << driver.Err();
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(Brightness(), "0\n");
    EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
}

// A torch found but that cannot be switched leaves the driver standing in, the
// lamp printed, saying why; it never stops the driver, as a named LED does.
TEST_F(LedTest, AFoundTorchThatCannotBeSwitchedLeavesTheLampPrinted) {
    const ScopedEnv classFolder("LUMIVARDEN_LED_CLASS_DIR", Leds());
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string why;
    } cases[] = {
        {"a maximum of junk", [&] { WriteFile(Led() + "/max_brightness", "\x01\x02\n"); },
         Led() + "/max_brightness: does not hold a number"},
        {"a maximum of 0", [&] { WriteFile(Led() + "/max_brightness", "0\n"); },
         Led() + "/max_brightness: is 0, so the LED cannot be switched on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Led() + "/max_brightness", "255\n");
        c.prepare();
        LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path());
        const std::string started = driver.ErrOnceStarted();
        EXPECT_NE(started.find("; the torch white:flash cannot be switched: " + c.why +
                               ", the lamp is printed\n"),
                  std::string::npos)
            << started;
        EXPECT_TRUE(SwitchLamp(1));
        EXPECT_EQ(Brightness(), "0\n");
        EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
    }
}

// While a camera holds the flash, its brightness cannot be written (EBUSY,
// here from strace): that press is answered as failed, the driver says the
// camera has it, and the next press tries again.
TEST_F(LedTest, ATorchTheCameraHoldsFailsThatPressAndTheNextTriesAgain) {
    if (!testing_support::FileExists("/usr/bin/strace") ||
        !std::string(LUMIVARDEN_EMULATOR).empty()) {
        GTEST_SKIP() << "needs strace, natively";
    }
    const ScopedEnv classFolder("LUMIVARDEN_LED_CLASS_DIR", Leds());
    LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {}, "", true,
                      {"/usr/bin/strace", "-o", temp / "strace.log", "-P", Led() + "/brightness",
                       "-e", "trace=write", "-e", "inject=write:error=EBUSY:when=1"});
    EXPECT_FALSE(SwitchLamp(1));
    EXPECT_NE(driver.Err().find(Led() + "/brightness: cannot write: Device or resource busy (a "
                                        "camera holds the flash; the next press tries again)"),
              std::string::npos)
        << driver.Err();
    EXPECT_NE(Brightness(), "255\n");
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(Brightness(), "255\n");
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
                        Row{"input3::capslock", "-", "-", "not", "an", "LED:", "a", "folder",
                            "without", "brightness"},
                        Row{"white:flash", "7", "255", "can", "be", "written", "directly;", "the",
                            "torch", "a", "plain", "driver", "takes"},
                    }));

    const auto missing = Start({"--list-leds", "--led-class-dir", temp / "none"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.err.find("cannot list LEDs"), std::string::npos) << missing.err;
}

// The shapes a name in the class folder takes that are no LED.
const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::string listed;
} NoLeds[] = {
    {"a regular file", [](const fs::path& at) { WriteFile(at, "1\n"); }, "a regular file"},
    {"a link to nothing", [](const fs::path& at) { fs::create_symlink("nowhere", at); },
     "a link to nothing"},
    {"a looping link", [](const fs::path& at) { fs::create_symlink(at.filename(), at); },
     "a looping link"},
    {"a FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, "a FIFO"},
    {"an empty folder", [](const fs::path& at) { fs::create_directory(at); },
     "a folder without brightness"},
    {"a folder whose files are FIFOs",
     [](const fs::path& at) {
         fs::create_directory(at);
         ASSERT_EQ(mkfifo((at / "brightness").c_str(), 0600), 0);
         ASSERT_EQ(mkfifo((at / "max_brightness").c_str(), 0600), 0);
     },
     "a folder whose brightness is a FIFO"},
};

// Something named as a better torch that is no LED is passed over, by the
// driver and by the listing, which says what it is; none holds either up.
TEST_F(LedTest, WhatIsNoLedNeverHidesTheTorch) {
    const ScopedEnv classFolder("LUMIVARDEN_LED_CLASS_DIR", Leds());
    for (const auto& junk : NoLeds) {
        SCOPED_TRACE(junk.name);
        const fs::path torch = fs::path(Leds()) / "white:torch";
        fs::remove_all(torch);
        junk.make(torch);
        {
            LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path());
            EXPECT_NE(driver.ErrOnceStarted().find("; LED " + Led() + ", the torch found"),
                      std::string::npos)
                << driver.Err();
            EXPECT_TRUE(SwitchLamp(1));
            EXPECT_EQ(Brightness(), "255\n");
            EXPECT_TRUE(SwitchLamp(2));
        }
        const auto listed = Start({"--list-leds"});
        EXPECT_EQ(listed.exitStatus, 0);
        EXPECT_NE(listed.out.find("white:flash           0      255  can be written directly; "
                                  "the torch a plain driver takes\n"),
                  std::string::npos)
            << listed.out;
        EXPECT_NE(
            listed.out.find("white:torch           -        -  not an LED: " + junk.listed + "\n"),
            std::string::npos)
            << listed.out;
    }
}

// A named LED whose files are not what an LED's are is refused at once, never
// waited on (a FIFO would block an open or a read for good), never followed
// (a link could lead anywhere).
TEST_F(LedTest, AnLedWhoseFilesAreNoFilesIsRefusedAtOnce) {
    const struct {
        const char* name;
        const char* file;
        std::function<void(const std::string&)> make;
        std::string why;
    } cases[] = {
        {"brightness a FIFO", "brightness",
         [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         ": not an LED: a folder whose brightness is a FIFO"},
        {"brightness a folder", "brightness",
         [](const std::string& at) { fs::create_directory(at); },
         ": not an LED: a folder whose brightness is a folder"},
        {"brightness a link", "brightness",
         [&](const std::string& at) { fs::create_symlink(temp / "elsewhere", at); },
         ": not an LED: a folder whose brightness is a link"},
        {"max_brightness a FIFO", "max_brightness",
         [](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         ": not an LED: a folder whose max_brightness is a FIFO"},
    };
    WriteFile(temp / "elsewhere", "0\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Led() + "/" + c.file;
        fs::remove_all(file);
        c.make(file);
        const auto started = Start({"--led", Led()});
        EXPECT_EQ(started.exitStatus, 1);
        EXPECT_EQ(started.err, "lumivarden-lampd: " + Led() + c.why + "\n");
        fs::remove_all(file);
        WriteFile(file, c.file == std::string("brightness") ? "0\n" : "255\n");
    }
    EXPECT_EQ(ReadFile(temp / "elsewhere"), "0\n");
}

// An LED's numbers are read whole and strictly: digits, at most one newline,
// within 32 bits, however many zeros lead them.
TEST_F(LedTest, TheMaximumIsReadWholeAndStrictly) {
    const std::string padded = std::string(40, '0') + "255\n";
    const struct {
        std::string maximum;
        std::string brightnessOn;  // empty: refused as no number
    } cases[] = {
        {padded, "255\n"},
        {"4294967295\n", "4294967295\n"},
        {"4294967296\n", ""},
        {"-18446744073709551615\n", ""},
        {std::string("2\0"
                     "55\n",
                     4),
         ""},
        {"+5\n", ""},
        {" 5\n", ""},
        {"5\n\n", ""},
        {std::string(70, '0') + "1\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.maximum));
        WriteFile(Led() + "/max_brightness", c.maximum);
        WriteFile(Led() + "/brightness", "0\n");
        if (c.brightnessOn.empty()) {
            const auto started = Start({"--led", Led()});
            EXPECT_EQ(started.exitStatus, 1);
            EXPECT_NE(started.err.find(Led() + "/max_brightness: does not hold a number"),
                      std::string::npos)
                << started.err;
            continue;
        }
        LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led", Led()});
        EXPECT_TRUE(SwitchLamp(1));
        EXPECT_EQ(Brightness(), c.brightnessOn);
        driver.Stop(SIGTERM);  // its socket gone before the next starts
    }
}

// A --brightness the torch found cannot take stops the driver, as it does for
// an LED named.
TEST_F(LedTest, ABrightnessTheFoundTorchCannotTakeStopsTheDriver) {
    for (const char* brightness : {"0", "256"}) {
        SCOPED_TRACE(brightness);
        const auto started = Start({"--led-class-dir", Leds(), "--brightness", brightness});
        EXPECT_EQ(started.exitStatus, 1);
        EXPECT_EQ(started.err, "lumivarden-lampd: --brightness " + std::string(brightness) +
                                   " is out of range for this LED (1 to 255)\n");
        EXPECT_FALSE(testing_support::FileExists(Devices() + "/CIF1:"));
    }
}

// One driver switches an LED, whichever user started it and wherever its
// runtime folder is: a second one named it stops, one that found it as the
// torch stands in, both saying which driver has it. The lock's name is short
// however long the LED's path.
TEST_F(LedTest, OneDriverPerLedWhoeverStartsIt) {
    const std::string deep = temp / (std::string(120, 'a') + "/" + std::string(120, 'b') + "/leds");
    fs::create_directories(deep + "/white:flash");
    WriteFile(deep + "/white:flash/max_brightness", "9\n");
    WriteFile(deep + "/white:flash/brightness", "0\n");
    const std::string led = deep + "/white:flash";
    LampDriver first(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led", led});
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(ReadFile(led + "/brightness"), "9\n");
    const std::string held = "another driver (pid " + std::to_string(first.Pid()) +
                             ") already switches the LED " + fs::canonical(led).string();
    for (const std::string& runtime : std::vector<std::string>{temp / "other-run", ""}) {
        SCOPED_TRACE(runtime.empty() ? "no runtime folder" : runtime);
        const std::string elsewhere = temp / ("elsewhere" + std::to_string(runtime.size()));
        fs::create_directories(elsewhere);
        const std::vector<std::string> env = {
            runtime.empty() ? "XDG_RUNTIME_DIR" : "XDG_RUNTIME_DIR=" + runtime,
            "LUMIVARDEN_DEVICE_DIR=" + elsewhere};
        const auto named =
            testing_support::Child({LUMIVARDEN_LAMPD, "--led", led}, env, temp.path()).Wait();
        EXPECT_EQ(named.exitStatus, 1);
        EXPECT_EQ(named.err, "lumivarden-lampd: " + held + "; stop it first\n");
        testing_support::Child found({LUMIVARDEN_LAMPD, "--led-class-dir", deep}, env, temp.path());
        EXPECT_TRUE(testing_support::WaitFor(
            [&] { return found.Err().find("serving CIF1:") != std::string::npos; }));
        EXPECT_NE(found.Err().find("the torch white:flash cannot be switched: " + held +
                                   "; stop it first, the lamp is printed"),
                  std::string::npos)
            << found.Err();
    }
}

// A driver that found no torch looks again at a press, at most once a second,
// and takes one that came since (a module loaded late), saying so.
TEST_F(LedTest, ATorchThatComesLaterIsTakenAtAPress) {
    const std::string late = temp / "late-leds";
    fs::create_directories(late);
    LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led-class-dir", late});
    EXPECT_NE(driver.ErrOnceStarted().find("no torch or flash LED in " + late), std::string::npos);
    EXPECT_TRUE(SwitchLamp(1));
    fs::create_directories(late + "/white:flash");
    WriteFile(late + "/white:flash/max_brightness", "3\n");
    WriteFile(late + "/white:flash/brightness", "0\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_TRUE(SwitchLamp(1));
    EXPECT_EQ(ReadFile(late + "/white:flash/brightness"), "3\n");
    EXPECT_NE(driver.Err().find("lumivarden-lampd: looked again: LED " +
                                fs::canonical(late + "/white:flash").string() +
                                ", the torch found, written directly\n"),
              std::string::npos)
        << driver.Err();
    EXPECT_EQ(driver.LampLines(), (std::vector<std::string>{"lamp on", "lamp on"}));
}

// A name the kernel allows, a line break in it, keeps the table one line a name.
TEST_F(LedTest, TheListingShowsEveryNameOnOneLine) {
    fs::create_directories(Leds() + "/odd\nname");
    const auto listed = Start({"--list-leds", "--led-class-dir", Leds()});
    EXPECT_EQ(listed.exitStatus, 0);
    const auto lines = testing_support::Lines(listed.out);
    ASSERT_EQ(lines.size(), 3u) << listed.out;
    EXPECT_EQ(lines[1].rfind("odd\\x0aname  ", 0), 0u) << lines[1];
}

// A class folder that cannot be listed is said as it is, not as one without a
// torch; one that is not there has none.
TEST_F(LedTest, AClassFolderThatCannotBeListedIsSaidAsItIs) {
    WriteFile(temp / "not-a-folder", "");
    const struct {
        std::string folder;
        std::string said;
    } cases[] = {
        {temp / "not-a-folder", temp / "not-a-folder: cannot list LEDs: Not a directory"},
        {temp / "nowhere", "no torch or flash LED in " + temp / "nowhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        LampDriver driver(LUMIVARDEN_LAMPD, Devices(), temp.path(), {"--led-class-dir", c.folder});
        EXPECT_NE(driver.ErrOnceStarted().find("; " + c.said + ", the lamp is printed\n"),
                  std::string::npos)
            << driver.Err();
        driver.Stop(SIGTERM);
    }
}

}  // namespace
