// Whole launches where a press does nothing: silent as the tool must be, and,
// with LUMIVARDEN_DEBUG set, saying why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "hive_file.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Finished;
using testing_support::HiveFileBytes;
using testing_support::ReadFile;
using testing_support::RunToEnd;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string Remembered =
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Lumivarden]\n"
    "\"Enabled\"=\"1\"\n";

// The fixture makes only the temporary folder and starts no driver: each case creates the folders
// it needs.
class DiagnosticsTest : public ::testing::Test {
  protected:
    std::string Registry() const { return temp / "registry"; }
    std::string Hive() const { return Registry() + "/HKEY_CURRENT_USER.reg"; }

    // A launch, as the user 65534 when `asOther`, with LUMIVARDEN_DEBUG or without.
    Finished Launch(bool debug, bool asOther) {
        std::vector<std::string> argv = {LUMIVARDEN_PROGRAM};
        if (asOther) {
            // Put in front, so that setpriv starts the program as its own last argument. Changing
            // user like this needs root.
            argv.insert(argv.begin(),
                        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        std::vector<std::string> env = {"LUMIVARDEN_REGISTRY_DIR=" + Registry(),
                                        "LUMIVARDEN_DEVICE_DIR=" + temp / "devices"};
        // A bare name, without "=", takes the variable out of the launch's environment, so one set
        // in the tester's shell cannot make the silent launch speak.
        env.push_back(debug ? "LUMIVARDEN_DEBUG=1" : "LUMIVARDEN_DEBUG");
        return RunToEnd(argv, env, temp.path());
    }

    TempDir temp;
};

TEST_F(DiagnosticsTest, EachFailureIsSilentAndSaysWhyWhenAsked) {
    const bool root = geteuid() == 0;
    struct Case {
        const char* name;
        // Returns nothing because ASSERT_EQ, used in one of them, needs a void function.
        std::function<void()> prepare;
        int exitStatus;
        std::vector<std::string> words;  // said, with LUMIVARDEN_DEBUG
        bool asOther = false;            // as a user who cannot write what root could
    };
    // Order matters: only the registry is removed between cases, so the one expecting no devices
    // folder must come before those that make it. The 0777 mode set in the third case also lasts
    // through the later ones.
    const std::vector<Case> cases = {
        {"no driver ever started",
         [] {},
         0,
         {"no driver serves " + temp / "devices/CIF1: (" + temp / "devices does not exist yet",
          "start lumivarden-lampd"}},
        {"no driver",
         [&] { fs::create_directories(temp / "devices"); },
         0,
         {"no driver serves " + temp / "devices/CIF1: (nothing is there", "lumivarden-lampd"}},
        {"a device folder others may write to",
         [&] {
             fs::create_directories(temp / "devices");
             // Set explicitly because the umask would take write bits from a newly made folder.
             fs::permissions(temp / "devices", fs::perms(0777));
         },
         0,
         {temp / "devices is not a private folder of yours"}},
        {"read-only folder",
         [&] {
             // Root writes anything: the folder is then another user's, and so is the launch.
             fs::create_directories(Registry());
             WriteFile(Hive(), HiveFileBytes(Remembered));
             if (root) {
                 // Lets user 65534 pass through the temporary folder to reach the registry.
                 fs::permissions(temp.path(), fs::perms(0755));
                 ASSERT_EQ(chown(Registry().c_str(), 65534, 65534), 0);
                 ASSERT_EQ(chown(Hive().c_str(), 65534, 65534), 0);
             }
             // Comes last: with 0500 the folder's owner can still read the hive but can create
             // nothing beside it, not even this setup's own file.
             fs::permissions(Registry(), fs::perms(0500));
         },
         0,
         {"creating the temporary file failed: Permission denied", "the hive stays as it was"},
         root},
        {"UTF-8 hive",
         [&] {
             fs::create_directories(Registry());
             // Skips HiveFileBytes, so the text stays in single bytes behind a UTF-8 byte order
             // mark.
             WriteFile(Hive(), "\xEF\xBB\xBF" + Remembered);
         },
         255,
         {"refused at line 1:", "UTF-8", "the file is left as it is"}},
        {"empty hive",
         [&] {
             fs::create_directories(Registry());
             WriteFile(Hive(), "");
         },
         255,
         {"refused at line 1: empty"}},
        {"unwritable hive",
         [&] {
             fs::create_directories(Registry());
             WriteFile(Hive(), HiveFileBytes(Remembered));
             // The folder stays writable and root launches this case as root, so the hive's mode
             // alone must stop the change.
             fs::permissions(Hive(), fs::perms(0444));
         },
         0,
         {"read-only (mode 444), so it is not changed", "chmod u+w"}},
        {"a NUL in a comment",
         [&] {
             fs::create_directories(Registry());
             // The NUL is built as a string of its own because one inside a literal would end it
             // there.
             WriteFile(Hive(), HiveFileBytes(Remembered + "; a" + std::string(1, '\0') + "b\n"));
         },
         255,
         {"refused at line 5: a NUL"}},
    };
    // Said once all the other cases ran.
    const auto notAsOther =
        root ? testing_support::NotStartableAsNobody(LUMIVARDEN_PROGRAM, temp.path())
             : std::nullopt;
    for (const Case& c : cases) {
        if (c.asOther && notAsOther) continue;
        SCOPED_TRACE(c.name);
        fs::remove_all(Registry());
        c.prepare();
        // Stays empty where the case leaves no hive; a launch may then create one, so nothing is
        // compared below.
        const std::string before = testing_support::FileExists(Hive()) ? ReadFile(Hive()) : "";

        const Finished silent = Launch(false, c.asOther);
        EXPECT_EQ(silent.exitStatus, c.exitStatus);
        EXPECT_EQ(silent.out, "");
        EXPECT_EQ(silent.err, "");
        if (!before.empty()) {
            EXPECT_EQ(ReadFile(Hive()), before) << "the press changed nothing";
        }

        const Finished said = Launch(true, c.asOther);
        EXPECT_EQ(said.exitStatus, c.exitStatus);
        EXPECT_EQ(said.out, "");
        for (const std::string& words : c.words) {
            EXPECT_NE(said.err.find(words), std::string::npos) << words << "\n" << said.err;
        }
        // A folder left at 0500 would keep a user other than root from deleting the hive in it.
        // This call throws if the folder is missing, so the first three cases count on their
        // launches having made it.
        fs::permissions(Registry(), fs::perms(0700), fs::perm_options::replace);
    }
    // Skipping returns from the test, so it waits until the other cases have run.
    if (notAsOther) GTEST_SKIP() << "the read-only folder case was not tried: " << *notAsOther;
}

// Without a runtime folder (ssh, cron, su) the devices' folder is made by the
// first driver to start: before then, that no driver has started is the cause
// said, not a folder that is not private.
TEST_F(DiagnosticsTest, NoRuntimeFolderAndNoDriverYetIsSaidAsSuch) {
    const std::string root = "/tmp/lumivarden-" + std::to_string(geteuid());
    // The test needs this shared path absent and must not delete what someone else put there.
    if (testing_support::FileExists(root)) GTEST_SKIP() << root << " exists already";
    const Finished said =
        RunToEnd({LUMIVARDEN_PROGRAM},
                 {"LUMIVARDEN_REGISTRY_DIR=" + Registry(), "LUMIVARDEN_DEVICE_DIR",
                  "XDG_RUNTIME_DIR", "LUMIVARDEN_DEBUG=1"},
                 temp.path());
    EXPECT_EQ(said.exitStatus, 0);
    // For user 1000 the device is /tmp/lumivarden-1000/devices/CIF1, yet the folder reported
    // missing is /tmp/lumivarden-1000, the topmost one absent.
    EXPECT_NE(said.err.find("no driver serves " + root + "/devices/CIF1: (" + root +
                            " does not exist yet, so no driver has started: start "
                            "lumivarden-lampd)"),
              std::string::npos)
        << said.err;
    EXPECT_EQ(said.err.find("not a private folder"), std::string::npos) << said.err;
}

}  // namespace
