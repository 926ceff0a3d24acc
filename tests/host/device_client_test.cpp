// The device functions of the host layer against scripted drivers, well and badly behaved.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "device_protocol.h"
#include "lamp_client.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumivarden::device::LoadLe32;
using testing_support::LampCode;
using testing_support::OpenLamp;
using testing_support::ScopedEnv;
using testing_support::SendControl;
using testing_support::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Loops because a stream socket may hand over fewer bytes than asked for. If the peer hangs up or
// an error comes first, the partial data is dropped and the result is empty, so callers detect
// failure by the size.
Bytes ReadExactly(int fd, std::size_t size) {
    Bytes bytes(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = recv(fd, bytes.data() + done, size - done, 0);
        if (got <= 0) return {};
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void SendWords(int fd, std::initializer_list<std::uint32_t> words, const Bytes& tail = {}) {
    const Bytes bytes = testing_support::Frame(words, tail);
    // MSG_NOSIGNAL turns a write to a client that has hung up into a failed expectation; otherwise
    // SIGPIPE would end the whole test program.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
}

// Waits until the client hangs up.
void DrainUntilClosed(int fd) {
    char buffer[256];
    // Ends on an error as well as on an orderly hang-up, and discards whatever arrives.
    while (recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
}

// A driver that serves one connection with a script, on a thread of its own.
class ScriptedDriver {
  public:
    // Binds and listens before the thread starts, so a client may connect as soon as the
    // constructor returns: the connection waits in the backlog until accept runs.
    ScriptedDriver(const std::string& path, const std::function<void(int)>& script) {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure is zeroed and the last byte is never written, so the path stays
        // NUL-terminated; a longer path would be cut short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(listener_, 4), 0);
        // The script is captured by copy because the thread outlives the constructor's reference
        // parameter. Capturing `this` means the driver must stay at one address.
        thread_ = std::thread([this, script] {
            const int fd = accept(listener_, nullptr, nullptr);
            // The way out when no client ever connected and the destructor shut the listener down.
            if (fd < 0) return;
            script(fd);
            close(fd);
        });
    }
    ~ScriptedDriver() {
        // Shutting down wakes a thread still blocked in accept. The listener is closed only after
        // the join, so its descriptor number cannot be reused while the thread still uses it. An
        // accepted connection is not touched, so a script waiting for a hang-up needs the client
        // to close first, or the join blocks.
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }

  private:
    int listener_ = -1;
    std::thread thread_;
};

// Reads the open frame, checks it and answers with the status.
void AnswerOpen(int fd, std::uint32_t status) {
    // The open frame is three little-endian 32-bit words, here 1, GENERIC_READ and 0, and the
    // answer is a single status word.
    const Bytes open = ReadExactly(fd, 12);
    ASSERT_EQ(open.size(), 12u);
    EXPECT_EQ(LoadLe32(open.data()), 1u);
    EXPECT_EQ(LoadLe32(open.data() + 4), GENERIC_READ);
    EXPECT_EQ(LoadLe32(open.data() + 8), 0u);
    SendWords(fd, {status});
}

class DeviceClientTest : public ::testing::Test {
  protected:
    std::string SocketPath() const { return temp / "CIF1:"; }
    TempDir temp;
    // Must be declared after `temp`, whose path it uses; it is also destroyed first, before the
    // folder goes.
    ScopedEnv devices{"LUMIVARDEN_DEVICE_DIR", temp.path()};
};

TEST_F(DeviceClientTest, NoDriverMeansFileNotFound) {
    EXPECT_EQ(OpenLamp(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A socket left behind by a driver that is gone.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, SocketPath().c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file and closing does not remove it, so the path exists with
    // nobody listening. The client must report that just like a missing device.
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    EXPECT_EQ(OpenLamp(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A device folder another user may write to is not trusted, whoever named
// it: anyone's listener could be there, and would take the open and the
// request.
TEST_F(DeviceClientTest, AFolderOthersMayWriteToIsNotTrustedWhoeverNamedIt) {
    const std::string runtime = temp / "runtime";
    const struct {
        const char* name;
        const char* variable;
        std::string value;
        std::string folder;
    } cases[] = {
        {"named by LUMIVARDEN_DEVICE_DIR", "LUMIVARDEN_DEVICE_DIR", temp / "shared",
         temp / "shared"},
        {"the runtime folder's", "XDG_RUNTIME_DIR", runtime, runtime + "/lumivarden/devices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already set this variable, so it is removed first; otherwise the
        // XDG_RUNTIME_DIR case would use the fixture's own folder. In the first case the next line
        // sets it again.
        const ScopedEnv unset("LUMIVARDEN_DEVICE_DIR", std::nullopt);
        const ScopedEnv named(c.variable, c.value);
        std::filesystem::create_directories(c.folder);
        // Set explicitly because the umask would normally strip write permission for others from a
        // newly created folder.
        std::filesystem::permissions(c.folder, std::filesystem::perms(0777));
        bool accepted = false;
        {
            ScriptedDriver driver(c.folder + "/CIF1:", [&](int) { accepted = true; });
            EXPECT_EQ(OpenLamp(), INVALID_HANDLE_VALUE);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
        // Read after the inner block on purpose: the driver's destructor has joined its thread by
        // then, so the plain bool is not accessed from two threads at once.
        EXPECT_FALSE(accepted);
    }
}

TEST_F(DeviceClientTest, NamesThatCannotBeDevicesAreNotFound) {
    // Empty, a parent folder, paths with a separator and a non-ASCII name: each must fail with the
    // same error as an absent device.
    for (const char16_t* name : {u"", u"..", u"../CIF1:", u"a/b", u"CIF\u00e9:"}) {
        EXPECT_EQ(CreateFileW(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(DeviceClientTest, OpenRefusedByTheDriverFailsWithItsStatus) {
    ScriptedDriver driver(SocketPath(), [](int fd) { AnswerOpen(fd, ERROR_SHARING_VIOLATION); });
    EXPECT_EQ(OpenLamp(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST_F(DeviceClientTest, ControlRequestCarriesCodeInputAndCapacityAndReturnsOutput) {
    ScriptedDriver driver(SocketPath(), [](int fd) {
        AnswerOpen(fd, 0);
        // The header is four words: 2, the control code, the input length 4 and the output
        // capacity 8. The 4 input bytes follow it.
        const Bytes header = ReadExactly(fd, 16);
        ASSERT_EQ(header.size(), 16u);
        EXPECT_EQ(LoadLe32(header.data()), 2u);
        EXPECT_EQ(LoadLe32(header.data() + 4), 0x90002014u);
        EXPECT_EQ(LoadLe32(header.data() + 8), 4u);
        EXPECT_EQ(LoadLe32(header.data() + 12), 8u);
        EXPECT_EQ(ReadExactly(fd, 4), (Bytes{1, 0, 0, 0}));
        // The reply is a status and an output length, then that many bytes: 0, 3, then 7 8 9.
        SendWords(fd, {0, 3}, {7, 8, 9});
        // A second request, refused by the driver.
        ReadExactly(fd, 16 + 4);
        // Status 87 is ERROR_INVALID_PARAMETER, which the client must pass on as the last error;
        // the output length is 0.
        SendWords(fd, {87, 0});
        DrainUntilClosed(fd);
    });
    HANDLE device = OpenLamp();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    std::uint8_t input[4] = {1, 0, 0, 0};
    std::uint8_t output[8] = {};
    // Starts at a value the driver never sends, so the 3 below proves that the call wrote it.
    DWORD returned = 99;
    EXPECT_TRUE(DeviceIoControl(device, 0x90002014, input, 4, output, 8, &returned, nullptr));
    EXPECT_EQ(returned, 3u);
    EXPECT_EQ(Bytes(output, output + 3), (Bytes{7, 8, 9}));

    EXPECT_FALSE(DeviceIoControl(device, 0x90002014, input, 4, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(CloseHandle(device));
}

// One way for a driver to go wrong once it has accepted the open and read a whole request, with
// the error that the first call must then report.
struct Misbehaviour {
    const char* name;
    std::function<void(int)> afterRequest;
    DWORD error;
};

// GoogleTest finds this by its name and signature and prints the case's name instead of the raw
// bytes of the structure.
void PrintTo(const Misbehaviour& m, std::ostream* out) {
    *out << m.name;
}

class MisbehavingDriverTest : public DeviceClientTest,
                              public ::testing::WithParamInterface<Misbehaviour> {};

TEST_P(MisbehavingDriverTest, FailsTheCallWithinAFewSecondsAndNeverUsesTheStreamAgain) {
    ScriptedDriver driver(SocketPath(), [](int fd) {
        AnswerOpen(fd, 0);
        ReadExactly(fd, 16 + 4);
        GetParam().afterRequest(fd);
    });
    HANDLE device = OpenLamp();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);

    // Timed from after the open, so the limit covers the failing request alone.
    const auto start = Clock::now();
    EXPECT_FALSE(SendControl(device, LampCode, {1, 0, 0, 0}));
    EXPECT_EQ(GetLastError(), GetParam().error);
    EXPECT_LT(Clock::now() - start, testing_support::Scaled(std::chrono::seconds(5)));

    // The second call fails with ERROR_GEN_FAILURE whatever the first error was: the stream's
    // position is no longer known, and a late reply to the first request could pass for the answer
    // to this one. The handle itself still closes normally.
    EXPECT_FALSE(SendControl(device, LampCode, {1, 0, 0, 0}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
    EXPECT_TRUE(CloseHandle(device));
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, MisbehavingDriverTest,
    ::testing::Values(Misbehaviour{"Hangs", DrainUntilClosed, ERROR_SEM_TIMEOUT},
                      Misbehaviour{"ClosesEarly", [](int) {}, ERROR_BROKEN_PIPE},
                      Misbehaviour{"HalfAReplyThenCloses", [](int fd) { SendWords(fd, {0}); },
                                   ERROR_BROKEN_PIPE},
                      Misbehaviour{"MoreOutputThanAskedFor",
                                   [](int fd) {
                                       // Announces 100 bytes but sends none and keeps the
                                       // connection open, so the client must reject the length
                                       // itself: waiting for the data would end in a timeout, not
                                       // ERROR_INVALID_DATA.
                                       SendWords(fd, {0, 100});
                                       DrainUntilClosed(fd);
                                   },
                                   ERROR_INVALID_DATA}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceClientTest, DriverThatNeverAnswersTheOpenFailsItWithinAFewSeconds) {
    // The connection is accepted but no status ever comes. The script ends only when the client
    // hangs up, so a failed open must also close its socket or the driver's destructor would never
    // return.
    ScriptedDriver driver(SocketPath(), DrainUntilClosed);
    const auto start = Clock::now();
    EXPECT_EQ(OpenLamp(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEM_TIMEOUT));
    EXPECT_LT(Clock::now() - start, testing_support::Scaled(std::chrono::seconds(5)));
}

// As the platform requires of a synchronous call, and unlike a system that would
// write through it, a missing bytes-returned pointer fails before anything is sent.
TEST_F(DeviceClientTest, SynchronousRequestWithoutABytesReturnedPointerIsRefused) {
    ScriptedDriver driver(SocketPath(), [](int fd) {
        AnswerOpen(fd, 0);
        // The read comes back empty only if the client closes without sending another byte, which
        // CloseHandle below brings about. The driver's destructor then waits for this check to
        // finish.
        EXPECT_EQ(ReadExactly(fd, 1), Bytes{}) << "the refused request reached the driver";
    });
    HANDLE device = OpenLamp();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    std::uint8_t input[4] = {1, 0, 0, 0};
    EXPECT_FALSE(DeviceIoControl(device, LampCode, input, 4, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(CloseHandle(device));
}

TEST_F(DeviceClientTest, HandlesThatAreNotDevicesAreRefused) {
    // No driver runs here: the handles must be refused before any connection is involved.
    EXPECT_FALSE(SendControl(INVALID_HANDLE_VALUE, 1, {0, 0, 0, 0}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(CloseHandle(nullptr));
}

// A closed handle is gone: using or closing it again is refused, never a read
// of the memory it had.
TEST_F(DeviceClientTest, ClosedHandleIsRefusedAfterwards) {
    ScriptedDriver driver(SocketPath(), [](int fd) {
        AnswerOpen(fd, 0);
        DrainUntilClosed(fd);
    });
    HANDLE device = OpenLamp();
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    // This close also ends the driver's drain, so its thread can be joined when the test finishes.
    EXPECT_TRUE(CloseHandle(device));
    EXPECT_FALSE(CloseHandle(device));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(SendControl(device, LampCode, {1, 0, 0, 0}));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
