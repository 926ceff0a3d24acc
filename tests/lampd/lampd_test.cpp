// The stand-in driver as a process, reached through the host layer's device
// functions and through raw sockets for what a well-behaved client never sends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "file_descriptor.h"
#include "lamp_client.h"
#include "lamp_driver.h"
#include "test_support.h"
#include "winapi.h"

namespace {

namespace fs = std::filesystem;
namespace host = lumivarden::host;
using testing_support::LampDriver;
using testing_support::RunToEnd;
using testing_support::ScopedEnv;
using testing_support::TempDir;

using testing_support::LampCode;
using testing_support::OpenLamp;
using testing_support::RawClient;
using testing_support::SendControl;

// Members are built in this order and destroyed in reverse: the folder exists before the variable
// names it and the driver starts in it, and the driver object goes first at the end. Reordering
// them would start the driver without its folder.
class LampdTest : public ::testing::Test {
  protected:
    TempDir temp;
    // OpenLamp and SwitchLamp take no folder, so this process finds the driver under test through
    // the variable.
    ScopedEnv devices{"LUMIVARDEN_DEVICE_DIR", temp.path()};
    LampDriver driver{LUMIVARDEN_LAMPD, temp.path(), temp.path()};
};

// Follows two requests over one handle and compares the lamp's output and the request log as whole
// lists, so an extra or missing line fails too.
TEST_F(LampdTest, SwitchesTheLampAndLogsEachRequest) {
    HANDLE device = OpenLamp();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SendControl(device, LampCode, {1, 0, 0, 0}));
    EXPECT_TRUE(SendControl(device, LampCode, {2, 0, 0, 0}));
    EXPECT_TRUE(CloseHandle(device));

    EXPECT_EQ(driver.LampLines(), (std::vector<std::string>{"lamp on", "lamp off"}));
    // The input is logged as its bytes in the order sent, so the number 1 shows as 01000000.
    // Access 80000000 is GENERIC_READ. Closing the handle adds no line.
    EXPECT_EQ(driver.LogLines(),
              (std::vector<std::string>{"open access=80000000 share=00000000 status=0",
                                        "control code=90002014 input=01000000 output=0 status=0",
                                        "control code=90002014 input=02000000 output=0 status=0"}));
}

// The mode is kept through a temporary file that can be no other device's:
// device names hold no space.
TEST_F(LampdTest, KeepsTheModeWithoutTouchingAnotherDevicesStateFile) {
    // getenv returns null for an unset variable, which must not reach std::string; the test's own
    // state folder is used then.
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    const std::string states =
        (stateHome != nullptr ? std::string(stateHome) : temp / "state") + "/lumivarden/lampd";
    std::filesystem::create_directories(states);
    // Stands for the state of a device named "CIF1:.new". It holds "on" while the driver is told
    // to switch off, so overwriting it would show in the check below.
    testing_support::WriteFile(states + "/CIF1:.new", "on\n");
    EXPECT_TRUE(testing_support::SwitchLamp(2));
    EXPECT_EQ(testing_support::ReadFile(states + "/CIF1:"), "off\n");
    EXPECT_EQ(testing_support::ReadFile(states + "/CIF1:.new"), "on\n");
    // Counts the entries: the state of CIF1: and the file placed above. A temporary file left
    // behind would make three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(states),
                            std::filesystem::directory_iterator()),
              2);
}

// Whatever stands in place of the state file, the driver starts and serves
// without waiting on it: a FIFO with no writer is no state.
TEST(LampdState, AFifoInPlaceOfTheStateHoldsNothingUp) {
    // Uses no fixture, because the FIFO has to be in place before the driver starts.
    TempDir temp;
    const ScopedEnv devices("LUMIVARDEN_DEVICE_DIR", temp.path());
    const ScopedEnv state("XDG_STATE_HOME", temp / "state");
    const std::string states = temp / "state/lumivarden/lampd";
    std::filesystem::create_directories(states);
    // Opening a FIFO to read normally blocks until a writer comes, and --restore makes the driver
    // look at its state on starting. A plain open would hang there, before any client is served.
    ASSERT_EQ(mkfifo((states + "/CIF1:").c_str(), 0600), 0);
    LampDriver driver(LUMIVARDEN_LAMPD, temp.path(), temp.path(), {"--restore"});
    EXPECT_TRUE(testing_support::SwitchLamp(1));
    EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
    // The mode can be read back as ordinary text, so saving it put a regular file where the FIFO
    // was.
    EXPECT_EQ(testing_support::ReadFile(states + "/CIF1:"), "on\n");
}

// Folders the driver writes into are the user's and closed to other users,
// whatever links lead there: a state folder that is a link to a folder anyone
// may write to keeps nothing, and says so; a device folder like it is refused.
TEST(LampdFolders, FoldersOthersMayWriteToAreNotWrittenInto) {
    // Runs three drivers against the same open folder: one that would save into it, one that would
    // restore from it, and one told to use it as its device folder. The first two serve without
    // state, the third exits.
    TempDir temp;
    namespace fs = std::filesystem;
    const std::string open = temp / "open";
    fs::create_directories(open);
    // Set explicitly, since the umask would take write permission for others away from a newly
    // created folder.
    fs::permissions(open, fs::perms(0777));
    fs::create_directories(temp / "state/lumivarden");
    // Just the last part of the path is a link; its parent is an ordinary folder. The check
    // therefore has to look at what the link leads to.
    fs::create_directory_symlink(open, temp / "state/lumivarden/lampd");
    const ScopedEnv state("XDG_STATE_HOME", temp / "state");
    const ScopedEnv devices("LUMIVARDEN_DEVICE_DIR", temp / "devices");
    {
        LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path());
        EXPECT_TRUE(testing_support::SwitchLamp(1));
        EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
        // The lamp was switched, yet no state came through the link: a refused state folder costs
        // the saved mode, not the service.
        EXPECT_TRUE(fs::is_empty(open));
        EXPECT_NE(driver.Err().find(temp / "state/lumivarden/lampd: not a private folder of yours"),
                  std::string::npos)
            << driver.Err();
    }
    {
        // Nor is a state put there read back.
        testing_support::WriteFile(open + "/CIF1:", "on\n");
        // The planted file says "on", so a driver that trusted the folder would report a restored
        // lamp and print a lamp line on starting. Both are checked to be absent.
        LampDriver driver(LUMIVARDEN_LAMPD, temp / "devices", temp.path(), {"--restore"});
        const std::string started = driver.ErrOnceStarted();
        EXPECT_EQ(started.find("restored"), std::string::npos) << started;
        EXPECT_NE(started.find("not restoring the lamp: " +
                               temp / "state/lumivarden/lampd: not a private folder of yours"),
                  std::string::npos)
            << started;
        EXPECT_TRUE(driver.LampLines().empty());
        // Emptied again so that the last check of this folder speaks for the refused driver alone.
        fs::remove(open + "/CIF1:");
    }
    // Run to its end rather than as a LampDriver, because this one is expected to exit by itself.
    const auto refused = RunToEnd({LUMIVARDEN_LAMPD, "--device-dir", open}, {}, temp.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find(open + ": not a private folder of yours"), std::string::npos)
        << refused.err;
    EXPECT_TRUE(fs::is_empty(open));
}

// Sends requests that each miss the accepted form in code, length or value, all over one handle,
// then a good one over the same handle. A refusal therefore ends neither the connection nor the
// driver.
TEST_F(LampdTest, RefusesEveryOtherRequestAndKeepsServing) {
    // The good request is LampCode with four bytes holding 1 or 2. The rows try another code, then
    // 3, 5 and 0 bytes, then the values 0 and 3 on either side of the range. The last row, {1, 0,
    // 0, 1}, is 0x01000001: a driver that looked at the first byte alone would switch the lamp on.
    const struct {
        DWORD code;
        std::vector<std::uint8_t> input;
    } refused[] = {
        {0x90002018, {1, 0, 0, 0}},  {LampCode, {1, 0, 0}},
        {LampCode, {1, 0, 0, 0, 0}}, {LampCode, {}},
        {LampCode, {0, 0, 0, 0}},    {LampCode, {3, 0, 0, 0}},
        {LampCode, {1, 0, 0, 1}},
    };
    HANDLE device = OpenLamp();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    for (const auto& request : refused) {
        EXPECT_FALSE(SendControl(device, request.code, request.input));
        // Read straight after the failed call, before another call can change the thread's last
        // error.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    EXPECT_TRUE(SendControl(device, LampCode, {1, 0, 0, 0}));
    CloseHandle(device);
    // One line for the one good request shows that none of the refused ones reached the lamp.
    EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
}

// The second open fails while the first handle is held, with the error Windows gives for a file
// someone else has open. Closing the first frees the device again.
TEST_F(LampdTest, AllowsOneOpenAtATime) {
    HANDLE first = OpenLamp();
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenLamp(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    CloseHandle(first);

    // The driver learns of the close in its own time, so an open right after it may still be
    // refused. The lambda tries again until one succeeds and keeps that handle in next.
    HANDLE next = nullptr;
    EXPECT_TRUE(
        testing_support::WaitFor([&] { return (next = OpenLamp()) != INVALID_HANDLE_VALUE; }));
    EXPECT_TRUE(SendControl(next, LampCode, {2, 0, 0, 0}));
    CloseHandle(next);
}

// Speaks the wire format directly: an open is the words 1, access, share; a control is 2, code,
// input size, output size, then the input bytes. Each broken client must be cut off and must not
// keep the device from the one after it.
TEST_F(LampdTest, DropsBrokenClientsAndServesTheNext) {
    const struct {
        const char* name;
        std::vector<std::uint32_t> words;
    } broken[] = {
        {"unknown operation", {7, 0, 0}},
        {"control before open", {2, LampCode, 0, 0}},
        {"input far beyond any sane size", {1, GENERIC_READ, 0, 2, LampCode, 0xFFFFFFFF, 0}},
    };
    for (const auto& client : broken) {
        SCOPED_TRACE(client.name);
        RawClient raw(driver.SocketPath());
        // One word per send, so a frame may reach the driver in pieces and has to be put together
        // from them.
        for (std::uint32_t word : client.words) raw.SendWords({word});
        // Two seconds is well below the driver's five-second frame timeout, so the close has to
        // come from rejecting the words. The oversized request matters most here: a driver waiting
        // for its 4294967295 bytes would close much later.
        EXPECT_TRUE(raw.ClosedWithin(2000));
    }
    {
        // The scope ends the connection after the control's code, before its sizes. This client
        // had already opened the device, so the driver has to release it on losing the connection.
        RawClient vanishing(driver.SocketPath());
        vanishing.SendWords({1, GENERIC_READ, 0, 2, LampCode});  // gone in mid-request
    }
    // Retried, because the driver may not yet have noticed that the last client is gone.
    HANDLE device = nullptr;
    EXPECT_TRUE(
        testing_support::WaitFor([&] { return (device = OpenLamp()) != INVALID_HANDLE_VALUE; }));
    EXPECT_TRUE(SendControl(device, LampCode, {1, 0, 0, 0}));
    CloseHandle(device);
}

TEST_F(LampdTest, DropsClientsThatGoSilentWithinABoundedTime) {
    // All three wait side by side: the driver's frame timeout is five seconds.
    RawClient silent(driver.SocketPath());
    // Three ways to stall: nothing sent at all, an open without its share word, and a complete
    // open followed by a control that promises 4 bytes and stops before its output size.
    RawClient halfAnOpen(driver.SocketPath());
    halfAnOpen.SendWords({1, GENERIC_READ});
    RawClient halfARequest(driver.SocketPath());
    halfARequest.SendWords({1, GENERIC_READ, 0, 2, LampCode, 4});
    // The first wait covers the whole five-second timeout with room to spare. The other two
    // clients connected at almost the same moment, so they have little left to run. Were the
    // driver to time out one client after another, the second would close about five seconds after
    // the first and miss its three.
    EXPECT_TRUE(silent.ClosedWithin(8000));
    EXPECT_TRUE(halfAnOpen.ClosedWithin(3000));
    EXPECT_TRUE(halfARequest.ClosedWithin(3000));

    // The third client held the device open when it fell silent, so this open succeeds only if
    // dropping that client released it.
    HANDLE device = OpenLamp();
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SendControl(device, LampCode, {2, 0, 0, 0}));
    CloseHandle(device);
}

// A log line shows the start of a large input and its length, not all of it.
TEST_F(LampdTest, LogLineOfALargeRequestStaysShort) {
    // Unlike the impossible size in the broken clients' test, 65536 bytes are read in full, logged
    // and then refused as a request.
    RawClient client(driver.SocketPath());
    client.SendWords({1, GENERIC_READ, 0, 2, LampCode, 65536, 0},
                     testing_support::FrameBytes(65536, 0xAB));
    // The client does not read an answer, so the log is watched instead: one line for the open,
    // one for the control.
    EXPECT_TRUE(testing_support::WaitFor([&] { return driver.LogLines().size() == 2; }));
    const std::vector<std::string> lines = driver.LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // Sixteen bytes are shown as 32 hex digits, followed by the full length. Status 87 is
    // ERROR_INVALID_PARAMETER, as for other inputs of the wrong size.
    std::string shown;
    for (int i = 0; i < 16; ++i) shown += "ab";
    EXPECT_EQ(lines[1],
              "control code=90002014 input=" + shown + "... (65536 bytes) output=0 status=87");
}

// Compares whole messages, so a change to their wording, or an extra line on standard error, has
// to be made here as well.
TEST_F(LampdTest, SaysWhatItServesAndWhoElseServesIt) {
    // The message arrives from another process, so the test waits for it before comparing.
    EXPECT_TRUE(testing_support::WaitFor([&] { return !driver.Err().empty(); }));
    EXPECT_EQ(driver.Err(),
              "lumivarden-lampd: serving CIF1: at " + driver.SocketPath() +
                  "; no torch or flash LED in /nonexistent/lumivarden/leds, the lamp is printed\n");
    // Given the same folder, the second driver meets the first one's socket. It must exit with
    // status 1 and name the process that holds it, which is why the pid is part of the expected
    // text.
    const auto second = RunToEnd({LUMIVARDEN_LAMPD, "--device-dir", temp.path()}, {}, temp.path());
    EXPECT_EQ(second.exitStatus, 1);
    EXPECT_EQ(second.err, "lumivarden-lampd: another driver (pid " + std::to_string(driver.Pid()) +
                              ") already serves " + driver.SocketPath() +
                              "; stop it first (kill it, or systemctl --user stop "
                              "lumivarden-lampd)\n");
    HANDLE device = OpenLamp();  // the first still serves
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
    CloseHandle(device);
}

// Started by the first press on a socket systemd made (socket activation),
// the driver serves on it and still holds the name.
TEST(LampdSocketActivation, TheFirstPressStartsTheDriver) {
    // The tool listens on the socket itself and starts the given command at the first connection,
    // handing over the listening socket. The driver thus begins with a client already waiting.
    const char* const activate = "/usr/bin/systemd-socket-activate";
    if (!testing_support::FileExists(activate)) GTEST_SKIP() << "needs systemd-socket-activate";
    TempDir temp;
    const ScopedEnv devices("LUMIVARDEN_DEVICE_DIR", temp.path());
    const std::string socket = temp / "CIF1:";
    testing_support::Child systemd(
        {activate, "--listen=" + socket, LUMIVARDEN_LAMPD, "--device-dir", temp.path()},
        {"XDG_STATE_HOME=" + temp / "state"}, temp.path());
    // Said once it listens: the socket's file is there a moment before, when a
    // connection is still refused.
    ASSERT_TRUE(testing_support::WaitFor([&] {
        return systemd.Err().find("Listening on " + socket) != std::string::npos;
    })) << systemd.Err();
    // This connection is what starts the driver. It waits in the socket's queue meanwhile, so the
    // press that wakes the driver is not lost.
    EXPECT_TRUE(testing_support::SwitchLamp(1));
    EXPECT_TRUE(testing_support::WaitFor([&] { return systemd.Out() == "lamp on\n"; }))
        << systemd.Out();
    EXPECT_NE(systemd.Err().find("serving CIF1: at " + socket + " (socket from systemd)"),
              std::string::npos)
        << systemd.Err();
    // An inherited socket must hold the name as firmly as one the driver made: a driver started by
    // hand is turned away just the same.
    const auto rival = RunToEnd({LUMIVARDEN_LAMPD, "--device-dir", temp.path()}, {}, temp.path());
    EXPECT_EQ(rival.exitStatus, 1);
    EXPECT_NE(rival.err.find("already serves " + socket), std::string::npos) << rival.err;
    // Without its accept mode the tool replaces itself with the command, so the signal reaches the
    // driver and the exit status is the driver's.
    systemd.Signal(SIGTERM);
    EXPECT_EQ(systemd.Wait().exitStatus, 0);
}

// A socket that someone listens at, as the socket unit's does while no driver
// runs, is left alone by a driver started by hand, which says whose it must
// be; one that nobody listens at, left by a driver that died, is replaced.
TEST(LampdSocketUnit, AHandStartedDriverLeavesAListenedSocketAlone) {
    // Plays the socket unit with a socket of its own, once listening and once closed. The file
    // looks the same in both rounds; what differs is whether a connection to it is taken.
    TempDir temp;
    const std::string socketPath = temp / "CIF1:";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    for (const bool listening : {true, false}) {
        SCOPED_TRACE(listening ? "listened at" : "left behind");
        // bind fails on a path that exists, and the first round leaves its socket there. In that
        // first round there is nothing to remove, which fs::remove accepts.
        fs::remove(socketPath);
        host::FileDescriptor unit(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(bind(unit.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            ASSERT_EQ(listen(unit.get(), 4), 0);
        } else {
            // Closing a bound socket does not remove its file, so the path stays behind with
            // nobody at it, as after a driver that died.
            unit = host::FileDescriptor();
        }
        // The inode tells the original socket from another one later put under the same name.
        struct stat was {};
        ASSERT_EQ(stat(socketPath.c_str(), &was), 0);
        // A bare Child, since in the listening round the process is expected to exit instead of
        // serving.
        testing_support::Child driver({LUMIVARDEN_LAMPD, "--device-dir", temp.path(), "--no-led"},
                                      {"XDG_STATE_HOME=" + temp / "state"}, temp.path());
        if (listening) {
            const auto ended = driver.Wait();
            EXPECT_EQ(ended.exitStatus, 1);
            EXPECT_NE(ended.err.find(socketPath + ": already listened at, by the socket unit "
                                                  "lumivarden-lampd.socket"),
                      std::string::npos)
                << ended.err;
            struct stat is {};
            ASSERT_EQ(stat(socketPath.c_str(), &is), 0);
            EXPECT_EQ(is.st_ino, was.st_ino);  // the unit's socket, still there
            // The inode alone would not show that the socket still works; a connection that is
            // taken into its queue does.
            const host::FileDescriptor client(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
            EXPECT_EQ(
                connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
                0);
        } else {
            // Here the driver keeps running, so its message is awaited rather than its end. The
            // switch that follows proves that the new socket took over the name.
            EXPECT_TRUE(testing_support::WaitFor([&] {
                return driver.Err().find("serving CIF1:") != std::string::npos;
            })) << driver.Err();
            const ScopedEnv devices("LUMIVARDEN_DEVICE_DIR", temp.path());
            EXPECT_TRUE(testing_support::SwitchLamp(1));
        }
    }
}

// Runs the program once per row. Mistakes in the command line exit with 2 and end with the hint
// about --help; a path that cannot be used exits with 1 and has no hint.
TEST(LampdCommandLine, ExplainsItselfAndRejectsMistakesInALine) {
    TempDir temp;
    testing_support::WriteFile(temp / "file", "");
    // Exists so that --log can be pointed at something that is neither a file nor a device.
    // Opening it to write could block for want of a reader, while the row expects an error and an
    // exit.
    ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0600), 0);
    const std::string tryHelp = "\nTry 'lumivarden-lampd --help' for more information.\n";
    // The numbers for --brightness are picked against lenient parsing. strtoull skips the blank
    // and accepts the minus, so " -18446744073709551615" would wrap round to 1, and 4294967296 is
    // 2^32, one more than 32 bits hold and 0 if cut down to them.
    const struct {
        std::vector<std::string> arguments;
        int exitStatus;
        std::string out;  // its start
        std::string err;  // the whole of it
    } cases[] = {
        {{"--help"}, 0, "Usage: lumivarden-lampd [OPTION]...\n", ""},
        {{"-h"}, 0, "Usage: lumivarden-lampd [OPTION]...\n", ""},
        {{"--version"}, 0, "lumivarden-lampd " LUMIVARDEN_VERSION "\n", ""},
        {{"--bright"}, 2, "", "lumivarden-lampd: unknown option '--bright'" + tryHelp},
        {{"--log"}, 2, "", "lumivarden-lampd: option '--log' needs a value" + tryHelp},
        {{"--log="}, 2, "", "lumivarden-lampd: option '--log' needs a value" + tryHelp},
        {{"--help=me"}, 2, "", "lumivarden-lampd: option '--help' takes no value" + tryHelp},
        {{"--brightness=5", "--no-led"},
         2,
         "",
         "lumivarden-lampd: --brightness goes with an LED, not with --no-led" + tryHelp},
        {{"--led=x", "--no-led"},
         2,
         "",
         "lumivarden-lampd: --led and --no-led ask for opposite things" + tryHelp},
        {{"--brightness= 5"},
         2,
         "",
         "lumivarden-lampd: --brightness takes a whole number, not ' 5'" + tryHelp},
        {{"--brightness=+5"},
         2,
         "",
         "lumivarden-lampd: --brightness takes a whole number, not '+5'" + tryHelp},
        {{"--brightness", " -18446744073709551615"},
         2,
         "",
         "lumivarden-lampd: --brightness takes a whole number, not ' -18446744073709551615'" +
             tryHelp},
        {{"--brightness=4294967296"},
         2,
         "",
         "lumivarden-lampd: --brightness takes a whole number, not '4294967296'" + tryHelp},
        {{"--list-leds", "--no-led"},
         2,
         "",
         "lumivarden-lampd: --list-leds lists every LED: it takes no --led, --no-led or "
         "--brightness" +
             tryHelp},
        {{"--led=white:flash", "--list-leds"},
         2,
         "",
         "lumivarden-lampd: --list-leds lists every LED: it takes no --led, --no-led or "
         "--brightness" +
             tryHelp},
        {{"--device-dir=devices"},
         2,
         "",
         "lumivarden-lampd: --device-dir takes an absolute path, not 'devices'" + tryHelp},
        {{"--no-led", "--device-dir", temp / "devices", "--log", temp / "fifo"},
         1,
         "",
         "lumivarden-lampd: " + temp / "fifo" +
             ": cannot log there: neither a file nor a device\n"},
        {{"--name=a/b"},
         2,
         "",
         "lumivarden-lampd: 'a/b' cannot be a device name (printable ASCII without '/', up to 64 "
         "characters)" +
             tryHelp},
        {{"--device-dir=" + temp / "file"},
         1,
         "",
         "lumivarden-lampd: " + temp / "file" + ": exists and is not a folder\n"},
        {{"--device-dir", temp / "file"},
         1,
         "",
         "lumivarden-lampd: " + temp / "file" + ": exists and is not a folder\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> argv = {LUMIVARDEN_LAMPD};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const auto finished = RunToEnd(argv, {}, temp.path());
        EXPECT_EQ(finished.exitStatus, c.exitStatus);
        // An expected text is compared with the start of the output, which spares the test the
        // full help. An empty one is compared with the whole output, so a failing run must print
        // nothing there.
        EXPECT_EQ(c.out.empty() ? finished.out : finished.out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(finished.err, c.err);
    }
}

// The longest socket path named in the refusal is the longest that serves.
TEST(LampdCommandLine, SocketPathLimitIsTheOneItStates) {
    TempDir temp;
    // Room is kept for the terminating NUL and for " new" after the path. With the 108 bytes of
    // sun_path on Linux that is 108 - 1 - 4 = 103.
    const std::size_t limit = sizeof sockaddr_un::sun_path - 1 - std::strlen(" new");
    const std::string base = temp / "";
    // Guards the subtraction below: the sizes are unsigned, so a long temporary path would wrap to
    // a huge padding instead of going negative.
    ASSERT_LT(base.size() + 10, limit);
    // Fills the folder's name so that the path comes out at exactly the limit. With a base of 20
    // bytes and a limit of 103, the padding is 103 - 20 - 6 = 77 bytes, and "/CIF1:" supplies the
    // last 6.
    const std::string padding(limit - base.size() - std::strlen("/CIF1:"), 'd');
    const std::string longest = base + padding;
    std::filesystem::create_directories(longest);
    {
        LampDriver driver(LUMIVARDEN_LAMPD, longest, temp.path());
        EXPECT_EQ(driver.SocketPath().size(), limit);
    }
    // One byte more than the folder that just served. The pair fixes the boundary from both sides,
    // and the number in the message has to agree with it.
    const std::string tooLong = longest + "d";
    std::filesystem::create_directories(tooLong);
    const auto refused = RunToEnd({LUMIVARDEN_LAMPD, "--device-dir", tooLong}, {}, temp.path());
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(
        refused.err.find("socket path too long (at most " + std::to_string(limit) + " bytes)"),
        std::string::npos)
        << refused.err;
}

}  // namespace
