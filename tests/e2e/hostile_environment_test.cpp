// Whatever the environment the tool meets, a launch ends with 0 or -1 (255),
// never crashes, never writes outside its registry folder and never changes a
// hive it must not touch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "hive_file.h"
#include "lamp_driver.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::FileExists;
using testing_support::Finished;
using testing_support::HiveFileBytes;
using testing_support::ReadFile;
using testing_support::RunToEnd;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string HiveName = "HKEY_CURRENT_USER.reg";
const std::string EmptyHive = HiveFileBytes("Windows Registry Editor Version 5.00\n\n");

class HostileEnvironmentTest : public ::testing::Test {
  protected:
    // A launch with only the given variables among those the tool reads, after
    // the shell commands in setup, if any.
    Finished Launch(std::vector<std::string> environment, const std::string& setup = "") {
        for (const char* name : {"LUMIVARDEN_REGISTRY_DIR", "XDG_STATE_HOME", "HOME",
                                 "LUMIVARDEN_DEVICE_DIR", "XDG_RUNTIME_DIR"}) {
            const bool given = std::any_of(environment.begin(), environment.end(), [&](auto& e) {
                return e.rfind(std::string(name) + "=", 0) == 0;
            });
            if (!given) environment.emplace_back(name);
        }
        if (std::none_of(environment.begin(), environment.end(),
                         [](auto& e) { return e.rfind("LUMIVARDEN_DEVICE_DIR=", 0) == 0; })) {
            environment.push_back("LUMIVARDEN_DEVICE_DIR=" + temp / "devices");
        }
        const std::vector<std::string> program{LUMIVARDEN_PROGRAM};
        Finished launch =
            RunToEnd(setup.empty() ? program : testing_support::UnderShell(setup, program),
                     environment, temp.path());
        EXPECT_EQ(launch.out + launch.err, "");
        return launch;
    }

    TempDir temp;
};

TEST_F(HostileEnvironmentTest, StateFoldersFollowTheEnvironmentAndIgnoreWhatIsNotAnAbsolutePath) {
    const struct {
        const char* name;
        std::vector<std::string> environment;
        std::string hiveFolder;  // below the temporary folder
    } cases[] = {
        {"home only", {"HOME=" + temp / "home"}, "home/.local/state/lumivarden/registry"},
        {"state home",
         {"HOME=" + temp / "home", "XDG_STATE_HOME=" + temp / "state"},
         "state/lumivarden/registry"},
        {"relative state home",
         {"HOME=" + temp / "home2", "XDG_STATE_HOME=relative/state"},
         "home2/.local/state/lumivarden/registry"},
        {"empty own folder",
         {"LUMIVARDEN_REGISTRY_DIR=", "HOME=" + temp / "home3",
          "XDG_STATE_HOME=" + temp / "state3"},
         "state3/lumivarden/registry"},
        {"relative own folder",
         {"LUMIVARDEN_REGISTRY_DIR=relative/registry", "HOME=" + temp / "home4"},
         "home4/.local/state/lumivarden/registry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Launch(c.environment).exitStatus, 0);
        EXPECT_TRUE(
            testing_support::ReadHiveFile(temp / c.hiveFolder + "/" + HiveName).has_value());
    }
    EXPECT_FALSE(FileExists(temp / "relative"));
}

// A registry folder, named directly or through a link (a dotfiles tool's), is
// used only when it is the user's and no other user may write to it: others
// never, a group only when it is the user's own private group (umask 002).
TEST_F(HostileEnvironmentTest, RegistryFolderIsUsedOnlyWhenNoOtherUserMayWriteToIt) {
    const struct {
        const char* name;
        const char* trailing;
        fs::perms mode;
        bool otherOwner;
        bool otherGroup;
        bool used;
    } cases[] = {
        {"own closed folder", "", fs::perms(0700), false, false, true},
        {"own folder others may read", "/", fs::perms(0755), false, false, true},
        {"open to everyone", "", fs::perms(0777), false, false, false},
        {"open to everyone, trailing slash", "//", fs::perms(0777), false, false, false},
        {"open to the user's own group", "", fs::perms(0770), false, false, true},
        {"open to another group", "", fs::perms(0770), false, true, false},
        {"another user's", "", fs::perms(0700), true, false, false},
    };
    for (const bool throughLink : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (throughLink ? ", through a link" : ", named"));
            // Giving a folder to another user or group needs root.
            if ((c.otherOwner || c.otherGroup) && geteuid() != 0) continue;
            const std::string tag = std::string(c.name) + (throughLink ? " linked" : "");
            const std::string target = temp / ("target-" + tag);
            const std::string link = temp / ("link-" + tag);
            const std::string hive = (fs::path(target) / HiveName).string();
            fs::create_directories(target);
            WriteFile(hive, EmptyHive);
            fs::permissions(target, c.mode);
            if (c.otherOwner || c.otherGroup) {
                ASSERT_EQ(chown(target.c_str(), c.otherOwner ? 65534 : -1, 65534), 0);
            }
            if (throughLink) fs::create_directory_symlink(target, link);

            const std::string named = (throughLink ? link : target) + c.trailing;
            const Finished launch = Launch({"LUMIVARDEN_REGISTRY_DIR=" + named});
            EXPECT_EQ(launch.exitStatus, c.used ? 0 : 255);
            if (c.used) {
                EXPECT_NE(testing_support::HiveFileText(ReadFile(hive)).find("\"Enabled\"=\"1\""),
                          std::string::npos);
            } else {
                EXPECT_EQ(ReadFile(hive), EmptyHive);
                EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()),
                          1);
            }
        }
    }
}

// Who can write to a folder decides, not the group the launch runs as: under
// newgrp a shared group's folder is no more private, and a link another user
// made is not followed, even to a private folder of the user's (where it would
// lead the state). Both need root, to give the group or the link away.
TEST_F(HostileEnvironmentTest, PrivacyIsJudgedByWhoCanReallyWrite) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a folder's group or a link away needs root";
    const struct {
        const char* name;
        std::vector<std::string> runner;
        gid_t folderGroup;
        bool linkOfAnotherUser;
    } cases[] = {
        // "nogroup" is no user's own group, even for a launch running under it.
        {"a shared group's folder, the launch under that group",
         {"/usr/bin/setpriv", "--regid=65534", "--keep-groups"},
         65534,
         false},
        {"a private folder reached through another user's link", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = temp / (std::string("target ") + c.name);
        fs::create_directories(target);
        const fs::path hive = fs::path(target) / HiveName;
        WriteFile(hive, EmptyHive);
        fs::permissions(target, fs::perms(c.folderGroup != 0 ? 0770 : 0700));
        ASSERT_EQ(chown(target.c_str(), 0, c.folderGroup), 0);
        std::string named = target;
        if (c.linkOfAnotherUser) {
            named = temp / (std::string("link ") + c.name);
            fs::create_directory_symlink(target, named);
            ASSERT_EQ(lchown(named.c_str(), 65534, 65534), 0);
        }
        std::vector<std::string> command = c.runner;
        command.push_back(LUMIVARDEN_PROGRAM);
        const Finished launch =
            RunToEnd(command,
                     {"LUMIVARDEN_REGISTRY_DIR=" + named,
                      "LUMIVARDEN_DEVICE_DIR=" + temp / "devices", "LUMIVARDEN_DEBUG=1"},
                     temp.path());
        EXPECT_EQ(launch.exitStatus, 255) << launch.err;
        EXPECT_EQ(ReadFile(hive), EmptyHive);
        EXPECT_NE(launch.err.find(c.linkOfAnotherUser ? "a link that user 65534 made"
                                                      : "not a private folder of yours"),
                  std::string::npos)
            << launch.err;
    }
}

// A folder others may write to is refused with what would make it safe.
TEST_F(HostileEnvironmentTest, AFolderOthersMayWriteToIsNamedWithTheFix) {
    const std::string registry = temp / "shared";
    fs::create_directories(registry);
    fs::permissions(registry, fs::perms(0777));
    const Finished launch = testing_support::RunToEnd(
        {LUMIVARDEN_PROGRAM},
        {"LUMIVARDEN_REGISTRY_DIR=" + registry, "LUMIVARDEN_DEVICE_DIR=" + temp / "devices",
         "LUMIVARDEN_DEBUG=1", testing_support::LeakCheckOffUnderPtrace()},
        temp.path());
    EXPECT_EQ(launch.exitStatus, 255);
    EXPECT_NE(launch.err.find(registry + ": not a private folder of yours (owner " +
                              std::to_string(geteuid()) + ", mode 777)"),
              std::string::npos)
        << launch.err;
    EXPECT_NE(launch.err.find("chmod go-w"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(registry));
}

// Things in the hive's place that are not a regular file are refused at once:
// a FIFO would otherwise hold the launch forever.
TEST_F(HostileEnvironmentTest, HiveThatIsNotARegularFileIsRefusedWithoutWaiting) {
    fs::create_directories(temp / "registry");
    const std::string hive = temp / "registry/" + HiveName;
    ASSERT_EQ(mkfifo(hive.c_str(), 0600), 0);
    EXPECT_EQ(Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry"}).exitStatus, 255);
    EXPECT_TRUE(fs::is_fifo(hive));
}

// Past the file-size limit the write fails quietly like every failed write:
// the lamp is still switched, the hive is the old one and nothing is left over.
TEST_F(HostileEnvironmentTest, FileSizeLimitFailsTheWriteNotTheLaunch) {
    fs::create_directories(temp / "registry");
    const std::string hive = temp / "registry/" + HiveName;
    const std::string bytes = HiveFileBytes(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n\"Enabled\"=\"2\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n\"Big\"=\"" +
        std::string(40000, 'x') + "\"\n\n");
    WriteFile(hive, bytes);
    const std::string devices = temp / "devices";
    fs::create_directories(devices);
    testing_support::LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());

    // 20 blocks of 512 or 1024 bytes, whichever the shell counts in: less than the hive.
    const Finished launch =
        Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry"}, "ulimit -f 20");
    EXPECT_EQ(launch.exitStatus, 0);
    EXPECT_EQ(ReadFile(hive), bytes);
    EXPECT_FALSE(FileExists(hive + ".tmp"));
    EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
}

// Diagnostics asked for but with nowhere to go: a closed error stream must not
// be taken by the device's socket, not even where /dev/null cannot be opened
// (strace makes its open fail), and a reader that has gone must not end the
// launch between storing the state and commanding the lamp.
TEST_F(HostileEnvironmentTest, DiagnosticsWithNowhereToGoNeverStopTheLaunch) {
    const std::string devices = temp / "devices";
    fs::create_directories(devices);
    testing_support::LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // the reader has gone, as after `| head -n 3`
    const bool strace = FileExists("/usr/bin/strace") && std::string(LUMIVARDEN_EMULATOR).empty();
    const struct {
        const char* name;
        std::string setup;
        bool withoutDevNull;
    } cases[] = {
        {"error stream closed", "exec 2>&-", false},
        {"every stream closed", "exec <&- >&- 2>&-", false},
        {"output and error closed, no /dev/null", "exec >&- 2>&-", true},
        {"error stream to a pipe nobody reads", "exec 2>&" + std::to_string(ends[1]), false},
    };
    std::vector<std::string> lamp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withoutDevNull && !strace) continue;  // said at the end
        const std::vector<std::string> environment = {
            "LUMIVARDEN_REGISTRY_DIR=" + temp / "registry", "LUMIVARDEN_DEVICE_DIR=" + devices,
            "LUMIVARDEN_DEBUG=1"};
        if (c.withoutDevNull) {
            std::vector<std::string> command = {
                "/usr/bin/strace", "-o", temp / "strace.log",         "-P", "/dev/null", "-e",
                "trace=openat",    "-e", "inject=openat:error=EACCES"};
            for (const std::string& word :
                 testing_support::UnderShell(c.setup, {LUMIVARDEN_PROGRAM})) {
                command.push_back(word);
            }
            std::vector<std::string> traced = environment;
            traced.push_back(testing_support::LeakCheckOffUnderPtrace());
            EXPECT_EQ(RunToEnd(command, traced, temp.path()).exitStatus, 0);
            EXPECT_NE(ReadFile(temp / "strace.log").find("(INJECTED)"), std::string::npos);
        } else {
            EXPECT_EQ(Launch(environment, c.setup).exitStatus, 0);
        }
        lamp.push_back(lamp.size() % 2 == 0 ? "lamp on" : "lamp off");
        EXPECT_EQ(driver.LampLines(), lamp);
    }
    close(ends[1]);
    if (!strace)
        GTEST_SKIP() << "without strace, or under an emulator, /dev/null was not taken away";
}

// A registry folder moved between the launch's check of it and its write
// (strace holds the first write's lock call back half a second) takes the write
// under its new name: the diagnostic says so, and where.
TEST_F(HostileEnvironmentTest, AFolderMovedDuringTheWriteIsSaidToHaveTakenIt) {
    if (!FileExists("/usr/bin/strace") || !std::string(LUMIVARDEN_EMULATOR).empty()) {
        GTEST_SKIP() << "needs strace, natively";
    }
    const std::string registry = temp / "registry";
    const std::string moved = temp / "moved";
    fs::create_directories(registry);
    WriteFile(registry + "/" + HiveName, EmptyHive);
    testing_support::Child launch(
        {"/usr/bin/strace", "-o", temp / "strace.log", "-e", "trace=flock", "-e",
         "inject=flock:delay_enter=500000:when=1", LUMIVARDEN_PROGRAM},
        {"LUMIVARDEN_REGISTRY_DIR=" + registry, "LUMIVARDEN_DEVICE_DIR=" + temp / "devices",
         "LUMIVARDEN_DEBUG=1", testing_support::LeakCheckOffUnderPtrace()},
        temp.path());
    ASSERT_TRUE(testing_support::WaitFor([&] {
        return FileExists(temp / "strace.log") &&
               ReadFile(temp / "strace.log").find("flock(") != std::string::npos;
    }));
    fs::rename(registry, moved);
    const Finished finished = launch.Wait();
    EXPECT_EQ(finished.exitStatus, 0);
    EXPECT_NE(testing_support::HiveFileText(ReadFile(moved + "/" + HiveName)).find("Lumivarden]"),
              std::string::npos);
    EXPECT_NE(finished.err.find(moved + "/" + HiveName + " (the folder " + registry +
                                " was moved there while the hive was written"),
              std::string::npos)
        << finished.err;
}

// A first launch whose new folder's entry cannot be flushed into its parent
// (strace fails the first flush) fails, and leaves no folder behind: one found
// there would never be flushed, and a power cut could drop it with the hive.
TEST_F(HostileEnvironmentTest, ANewFolderItsParentCannotKeepIsMadeAgainByTheNextLaunch) {
    if (!FileExists("/usr/bin/strace") || !std::string(LUMIVARDEN_EMULATOR).empty()) {
        GTEST_SKIP() << "needs strace, natively";
    }
    const std::string state = temp / "state";
    const std::vector<std::string> environment = {"LUMIVARDEN_REGISTRY_DIR=" + state + "/registry",
                                                  "LUMIVARDEN_DEVICE_DIR=" + temp / "devices"};
    std::vector<std::string> traced = environment;
    traced.insert(traced.end(), {"LUMIVARDEN_DEBUG=1", testing_support::LeakCheckOffUnderPtrace()});
    const Finished failed =
        RunToEnd({"/usr/bin/strace", "-o", temp / "strace.log", "-e", "trace=fsync", "-e",
                  "inject=fsync:error=EIO:when=1", LUMIVARDEN_PROGRAM},
                 traced, temp.path());
    EXPECT_EQ(failed.exitStatus, 255);
    EXPECT_NE(failed.err.find(temp.path() + ": cannot flush its new folder: Input/output error"),
              std::string::npos)
        << failed.err;
    EXPECT_FALSE(FileExists(state));

    EXPECT_EQ(Launch(environment).exitStatus, 0);
    const auto hive = testing_support::ReadHiveFile(state + "/registry/" + HiveName);
    ASSERT_TRUE(hive.has_value());
    EXPECT_EQ(testing_support::EnabledText(*hive), "1");
}

// Why a limit on the address space cannot be tried here, if it cannot:
// AddressSanitizer and the emulator reserve far more than any limit leaves.
std::optional<std::string> AddressSpaceLimitUntried() {
#if defined(__SANITIZE_ADDRESS__)
    return "AddressSanitizer reserves terabytes of address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return "AddressSanitizer reserves terabytes of address space";
#endif
#endif
    if (std::string(LUMIVARDEN_EMULATOR) != "") {
        return std::string(LUMIVARDEN_EMULATOR) + " reserves the guest's whole address space";
    }
    return std::nullopt;
}

// Out of memory inside a registry call, that call fails and says so, and the
// launch ends as when the key cannot be opened: never with a signal.
TEST_F(HostileEnvironmentTest, AHiveTooLargeForTheMemoryLeftFailsTheCallNotTheRun) {
    if (const auto why = AddressSpaceLimitUntried()) GTEST_SKIP() << *why;
    fs::create_directories(temp / "registry");
    const std::string hive = temp / "registry/" + HiveName;
    std::string text =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Lumivarden]\n"
        "\"Enabled\"=\"";
    text.append(50'000'000, '1');  // a 100 MB file: far more than the limit leaves
    const std::string bytes = HiveFileBytes(text + "\"\n\n");
    WriteFile(hive, bytes);
    const Finished launch = testing_support::RunToEnd(
        testing_support::UnderShell("ulimit -v 81920", {LUMIVARDEN_PROGRAM}),
        {"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry",
         "LUMIVARDEN_DEVICE_DIR=" + temp / "devices", "LUMIVARDEN_DEBUG=1"},
        temp.path());
    EXPECT_EQ(launch.exitStatus, 255) << launch.err;
    EXPECT_NE(
        launch.err.find("not enough memory to read its " + std::to_string(bytes.size()) + " bytes"),
        std::string::npos)
        << launch.err;
    EXPECT_EQ(ReadFile(hive), bytes);
}

// A small stack (ulimit -s 64) is enough for every launch: one that creates
// the hive, and those right after it, which compare the file with what they
// read, saying all they do.
TEST_F(HostileEnvironmentTest, LaunchesWorkOnA64KiBStack) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs a larger stack of its own";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "AddressSanitizer needs a larger stack of its own";
#endif
#endif
    for (const char* expected : {"\"Enabled\"=\"1\"", "\"Enabled\"=\"2\"", "\"Enabled\"=\"1\""}) {
        SCOPED_TRACE(expected);
        const Finished launch =
            RunToEnd(testing_support::UnderShell("ulimit -s 64", {LUMIVARDEN_PROGRAM}),
                     {"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry",
                      "LUMIVARDEN_DEVICE_DIR=" + temp / "devices", "LUMIVARDEN_DEBUG=1"},
                     temp.path());
        ASSERT_EQ(launch.exitStatus, 0) << launch.err;
        EXPECT_NE(
            testing_support::HiveFileText(ReadFile(temp / "registry/" + HiveName)).find(expected),
            std::string::npos);
    }
}

// Memory grows with the file, never with how often it repeats a line: a hive
// of one line repeated 2 million times toggles within 80 MiB of address
// space, its lines kept, whether they sit among the value's continuation lines
// (which the edit keeps below the new data) or are lines the import skips.
TEST_F(HostileEnvironmentTest, AFileThatRepeatsALineTogglesInMemoryThatFollowsItsSize) {
    if (const auto why = AddressSpaceLimitUntried()) GTEST_SKIP() << *why;
    const std::string own = "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n";
    const std::string blankLines(2'000'000, '\n');
    std::string atLines;
    for (int i = 0; i < 2'000'000; ++i) atLines += "@\n";
    const struct {
        const char* name;
        std::string before, after;
    } cases[] = {
        {"blank lines among a hex list's continuation lines",
         own + "\"Enabled\"=hex:31,00,\\\n" + blankLines + "  00,00\n",
         own + "\"Enabled\"=\"2\"\n" + blankLines},
        {"lines the import skips, in another key",
         "[HKEY_CURRENT_USER\\Software\\Other]\n" + atLines + own + "\"Enabled\"=\"1\"\n",
         "[HKEY_CURRENT_USER\\Software\\Other]\n" + atLines + own + "\"Enabled\"=\"2\"\n"},
    };
    fs::create_directories(temp / "registry");
    const std::string hive = temp / "registry/" + HiveName;
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(hive, HiveFileBytes(header + c.before));
        const Finished launch =
            Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry"}, "ulimit -v 81920");
        EXPECT_EQ(launch.exitStatus, 0);
        EXPECT_EQ(ReadFile(hive), HiveFileBytes(header + c.after));
    }
}

TEST_F(HostileEnvironmentTest, RegistryFolderBelowAFileIsRefused) {
    WriteFile(temp / "file", "plain");
    EXPECT_EQ(Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "file/registry"}).exitStatus, 255);
    EXPECT_EQ(ReadFile(temp / "file"), "plain");
}

TEST_F(HostileEnvironmentTest, HiveOfAnotherUserIsRefusedAndUnchanged) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    fs::create_directories(temp / "registry");
    const std::string hive = temp / "registry/" + HiveName;
    WriteFile(hive, EmptyHive);
    ASSERT_EQ(chown(hive.c_str(), 65534, 65534), 0);
    EXPECT_EQ(Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry"}).exitStatus, 255);
    EXPECT_EQ(ReadFile(hive), EmptyHive);
    struct stat info {};
    ASSERT_EQ(stat(hive.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
}

TEST_F(HostileEnvironmentTest, DeviceFolderThatIsAFileOnlySkipsTheLamp) {
    WriteFile(temp / "devices-file", "plain");
    EXPECT_EQ(Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry",
                      "LUMIVARDEN_DEVICE_DIR=" + temp / "devices-file"})
                  .exitStatus,
              0);
    const auto hive = testing_support::ReadHiveFile(temp / "registry/" + HiveName);
    ASSERT_TRUE(hive.has_value());
    EXPECT_EQ(testing_support::EnabledText(*hive), "1");  // stored, as every launch stores it
}

TEST_F(HostileEnvironmentTest, RuntimeFolderHoldsTheDevicesWhenNoneIsNamed) {
    const std::string devices = temp / "run/lumivarden/devices";
    fs::create_directories(devices);
    testing_support::LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    EXPECT_EQ(Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry",
                      "XDG_RUNTIME_DIR=" + temp / "run", "LUMIVARDEN_DEVICE_DIR="})
                  .exitStatus,
              0);
    EXPECT_EQ(driver.LampLines(), std::vector<std::string>{"lamp on"});
}

// Without a runtime folder, devices live under /tmp/lumivarden-<uid>, shared
// ground: a folder there that another user could have planted is not trusted.
TEST_F(HostileEnvironmentTest, SharedDeviceFolderNotPrivateToTheUserIsNotTrusted) {
    const std::string root = "/tmp/lumivarden-" + std::to_string(geteuid());
    if (FileExists(root)) GTEST_SKIP() << root << " exists already; not touching it";
    fs::create_directories(root + "/devices");
    struct RemoveAfterwards {
        std::string path;
        ~RemoveAfterwards() { fs::remove_all(path); }
    } cleanup{root};
    if (geteuid() == 0) {
        ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
    } else {
        ASSERT_EQ(chmod(root.c_str(), 0777), 0);
    }
    testing_support::LampDriver driver(LUMIVARDEN_LAMPD, root + "/devices", temp.path());
    EXPECT_EQ(Launch({"LUMIVARDEN_REGISTRY_DIR=" + temp / "registry", "LUMIVARDEN_DEVICE_DIR="})
                  .exitStatus,
              0);
    EXPECT_TRUE(driver.LogLines().empty());
    const auto hive = testing_support::ReadHiveFile(temp / "registry/" + HiveName);
    ASSERT_TRUE(hive.has_value());
    EXPECT_EQ(testing_support::EnabledText(*hive), "1");  // stored, as every launch stores it
}

}  // namespace
