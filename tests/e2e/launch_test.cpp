// Whole launches of the built program, with a temporary registry folder and
// the stand-in driver.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "file_format_cases.h"
#include "hive_file.h"
#include "lamp_driver.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using testing_support::Finished;
using testing_support::Hive;
using testing_support::HiveFileBytes;
using testing_support::LampDriver;
using testing_support::ReadFile;
using testing_support::RunToEnd;
using testing_support::TempDir;
using testing_support::WriteFile;

// Each test gets its own temporary folder, and the registry and device paths lie inside it, so
// launches in one test share state while tests do not. The fixture creates neither folder: a test
// that needs one beforehand makes it, and leaving one out is a case of its own.
class LaunchTest : public ::testing::Test {
  protected:
    std::string Registry() const { return temp / "registry"; }
    std::string HivePath() const { return Registry() + "/HKEY_CURRENT_USER.reg"; }

    // The list is taken by value because the program's path is put in front of it as the first
    // argument. The two variables point the launch at this test's folders; with them, successive
    // calls work on the same hive file.
    Finished Launch(std::vector<std::string> arguments = {}) {
        arguments.insert(arguments.begin(), LUMIVARDEN_PROGRAM);
        return RunToEnd(
            arguments,
            {"LUMIVARDEN_REGISTRY_DIR=" + Registry(), "LUMIVARDEN_DEVICE_DIR=" + devices},
            temp.path());
    }

    // A file that cannot be read is recorded as a failure, and an empty hive is returned so that
    // the calling test can go on. The fatal ASSERT form would not compile here, since it needs a
    // function returning void.
    Hive ParsedHive() const {
        const auto hive = testing_support::ReadHiveFile(HivePath());
        EXPECT_TRUE(hive.has_value());
        return hive.value_or(Hive{});
    }

    // "Enabled" as it is stored: its type and bytes.
    std::pair<std::uint32_t, testing_support::Bytes> Enabled() const {
        // The file is parsed again on each call, so the answer reflects the latest launch.
        const Hive hive = ParsedHive();
        const auto* key = testing_support::FindKey(hive, u"Software\\Lumivarden");
        // A missing key or value gives type 0 and no bytes, which never equals a stored REG_SZ,
        // whose type is 1.
        if (key == nullptr) return {};
        const auto* value = testing_support::FindValue(*key, u"Enabled");
        if (value == nullptr) return {};
        return {value->type, value->data};
    }

    // Must stay declared before devices, whose initialiser uses it; members are initialised in
    // order of declaration.
    TempDir temp;
    std::string devices = temp / "devices";
};

TEST_F(LaunchTest, LaunchesSwitchOnOffOnAndRememberEachState) {
    std::filesystem::create_directories(devices);
    LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    // No hive exists at first, so the first launch stores "1", the next "2", the third "1" again.
    // Each is one UTF-16 little-endian character followed by its two-byte NUL, hence four bytes.
    const std::pair<std::uint32_t, testing_support::Bytes> stored[] = {
        {REG_SZ, {'1', 0, 0, 0}}, {REG_SZ, {'2', 0, 0, 0}}, {REG_SZ, {'1', 0, 0, 0}}};
    for (const auto& expected : stored) {
        // The arguments must have no effect: were "--off" obeyed, the first round could not store
        // "1" and light the lamp.
        const Finished launch = Launch({"ignored", "--off"});
        EXPECT_EQ(launch.exitStatus, 0);
        EXPECT_EQ(launch.out, "");
        EXPECT_EQ(launch.err, "");
        EXPECT_EQ(Enabled(), expected);
    }
    EXPECT_EQ(driver.LampLines(), (std::vector<std::string>{"lamp on", "lamp off", "lamp on"}));
    // The first launch has to open the device before it sends its control code. The access value
    // is GENERIC_READ, and share 0 asks for exclusive use.
    EXPECT_EQ(driver.LogLines().front(), "open access=80000000 share=00000000 status=0");
    EXPECT_EQ(driver.LogLines()[1], "control code=90002014 input=01000000 output=0 status=0");
}

// Help and version, asked alone, are answered and nothing else is done; with
// anything beside them, or misspelt, the words are ignored like any argument.
TEST_F(LaunchTest, HelpAndVersionAloneAreAnsweredAndSwitchNothing) {
    std::filesystem::create_directories(devices);
    LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    // The cases run in order against one registry and one driver, so the two real launches at the
    // end toggle on, then off.
    const struct {
        std::vector<std::string> arguments;
        std::string firstLine;  // empty: a launch
    } cases[] = {
        {{"--help"}, "Usage: lumivarden [-h | --help | -V | --version]"},
        {{"-h"}, "Usage: lumivarden [-h | --help | -V | --version]"},
        {{"--version"}, "lumivarden " LUMIVARDEN_VERSION},
        {{"-V"}, "lumivarden " LUMIVARDEN_VERSION},
        {{"--help", "now"}, ""},
        {{"--helps"}, ""},
    };
    std::vector<std::string> lamp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " (" + std::to_string(c.arguments.size()) + ")");
        const Finished run = Launch(c.arguments);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        if (c.firstLine.empty()) {
            EXPECT_EQ(run.out, "");
            // The size is taken before the push: 0 entries so far gives "lamp on", 1 gives "lamp
            // off".
            lamp.push_back(lamp.size() % 2 == 0 ? "lamp on" : "lamp off");
        } else {
            EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine);
        }
        // Comparing the whole list after each case pins a stray switch to the very arguments that
        // caused it.
        EXPECT_EQ(driver.LampLines(), lamp);
    }
    const std::string help = Launch({"--help"}).out;
    for (const char* words :
         {"LUMIVARDEN_REGISTRY_DIR", "LUMIVARDEN_DEBUG=1", "lumivarden-lampd", "lumivarden(1)"}) {
        EXPECT_NE(help.find(words), std::string::npos) << words;
    }
}

TEST_F(LaunchTest, KeepsUnrelatedKeysAndValuesOfEveryType) {
    std::filesystem::create_directories(Registry());
    // Several values have data that does not fit their type, such as a string without its NUL, a
    // string of three bytes and a two-byte dword. A launch that tidied them while saving would
    // fail the comparison.
    WriteFile(HivePath(), HiveFileBytes("Windows Registry Editor Version 5.00\n\n"
                                        "[HKEY_CURRENT_USER]\n@=\"root default\"\n\n"
                                        "[HKEY_CURRENT_USER\\Software\\Other]\n"
                                        "\"Sz\"=\"a \\\"quoted\\\" \\\\ path\"\n"
                                        "\"SzNoNul\"=hex(1):31,00\n"
                                        "\"SzAfterNul\"=hex(1):31,00,00,00,32,00\n"
                                        "\"Odd\"=hex(1):31,00,00\n"
                                        "\"Expand\"=hex(2):25,00,41,00,25,00,00,00\n"
                                        "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                                        "\"Dword\"=dword:deadbeef\n"
                                        "\"ShortDword\"=hex(4):01,02\n"
                                        "\"Qword\"=hex(b):01,02,03,04,05,06,07,08\n"
                                        "\"Binary\"=hex:00,ff,\\\n  80\n"
                                        "\"Empty\"=hex:\n"
                                        "\"None\"=hex(0):\n"
                                        "\"Custom\"=hex(12345678):01\n"
                                        "\"\u00c9t\u00e9\"=\"\u4e2d\u6587\"\n\n"
                                        "[HKEY_CURRENT_USER\\Software\\Lumivarden]\n"
                                        "\"Enabled\"=\"1\"\n\"Neighbour\"=dword:00000001\n\n"));
    // The expected hive is parsed before the launch and then changed in one place, "Enabled" from
    // "1" to "2". The comparison is between parsed contents, so it says nothing about the file's
    // layout.
    Hive expected = ParsedHive();
    testing_support::SetValue(*testing_support::FindKey(expected, u"Software\\Lumivarden"),
                              u"Enabled", REG_SZ, {'2', 0, 0, 0});

    EXPECT_EQ(Launch().exitStatus, 0);
    EXPECT_EQ(ParsedHive(), expected);
}

// Cut short within a value's continuation lines: an import would read the
// program's section, added at the end, as more of that value.
TEST_F(LaunchTest, HiveCutShortInAContinuationEndsWith255AndStaysByteIdentical) {
    std::filesystem::create_directories(devices);
    LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    std::filesystem::create_directories(Registry());
    const std::string malformed = HiveFileBytes(
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:01,\\\n");
    WriteFile(HivePath(), malformed);

    const Finished launch = Launch();
    EXPECT_EQ(launch.exitStatus, 255);
    EXPECT_EQ(launch.out + launch.err, "");
    EXPECT_EQ(ReadFile(HivePath()), malformed);
    // An empty log means the device was not even opened: the refused hive ends the launch first.
    EXPECT_TRUE(driver.LogLines().empty());
}

// Every file of the format table that the reader refuses ends the launch the
// same way, the file untouched; every other one toggles, and the launch adds
// its key after the file's last byte, each line the import skips kept as it was.
TEST_F(LaunchTest, EveryFileFormIsToggledAndKeptOrRefusedUntouched) {
    std::filesystem::create_directories(Registry());
    for (const auto& c : testing_support::FileFormatCases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes =
            testing_support::FileFormatBytes(c, "Software\\LumivardenFormat\\Case");
        // Overwriting the file drops what the previous case stored, so each readable case starts
        // without a state and must end at "1".
        WriteFile(HivePath(), bytes);
        if (!c.reads) {
            EXPECT_EQ(Launch().exitStatus, 255);
            EXPECT_EQ(ReadFile(HivePath()), bytes);
            continue;
        }
        EXPECT_EQ(Launch().exitStatus, 0);
        EXPECT_EQ(Enabled(),
                  (std::pair<std::uint32_t, testing_support::Bytes>{REG_SZ, {'1', 0, 0, 0}}));
        const std::string after = ReadFile(HivePath());
        // If the file had shrunk, substr would return fewer bytes and the comparison would fail;
        // the size check below then rules out a launch that added nothing.
        EXPECT_EQ(after.substr(0, bytes.size()), bytes);
        EXPECT_GT(after.size(), bytes.size());
    }
}

// Files about the program's own key, read as the platform's import reads them:
// the stored state and the lamp follow what the import would make of the file.
TEST_F(LaunchTest, FilesAboutTheOwnKeyAreToggledAsTheImportReadsThem) {
    std::filesystem::create_directories(Registry());
    std::filesystem::create_directories(devices);
    LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    for (const auto& file : testing_support::OwnKeyFiles()) {
        SCOPED_TRACE(file.name);
        WriteFile(HivePath(),
                  HiveFileBytes("Windows Registry Editor Version 5.00\n\n" + file.body));
        // The driver's log grows across all the files, so the count beforehand is what shows that
        // this launch added exactly one line.
        const std::size_t before = driver.LampLines().size();
        EXPECT_EQ(Launch().exitStatus, 0);
        EXPECT_EQ(Enabled(), (std::pair<std::uint32_t, testing_support::Bytes>{
                                 REG_SZ, testing_support::Utf16Bytes(file.stored, true)}));
        const auto lamp = driver.LampLines();
        // Fatal, because back() below needs a line to look at.
        ASSERT_EQ(lamp.size(), before + 1);
        EXPECT_EQ(lamp.back(), file.lampOn ? "lamp on" : "lamp off");
    }
}

TEST_F(LaunchTest, RegistryFolderThatIsAFileEndsWith255AndSendsNothing) {
    std::filesystem::create_directories(devices);
    LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    // A plain file takes the folder's place, so no hive can be read or created beneath it.
    WriteFile(Registry(), "a file, not a folder");

    EXPECT_EQ(Launch().exitStatus, 255);
    EXPECT_EQ(ReadFile(Registry()), "a file, not a folder");
    EXPECT_TRUE(driver.LogLines().empty());
}

TEST_F(LaunchTest, WithoutADriverTheStateIsStillStored) {
    // Neither folder exists yet, so this launch also has to create the registry folder itself.
    EXPECT_EQ(Launch().exitStatus, 0);
    EXPECT_EQ(Enabled(),
              (std::pair<std::uint32_t, testing_support::Bytes>{REG_SZ, {'1', 0, 0, 0}}));
}

TEST_F(LaunchTest, DriverThatIsBusyLeavesTheLaunchSuccessful) {
    std::filesystem::create_directories(devices);
    LampDriver driver(LUMIVARDEN_LAMPD, devices, temp.path());
    {
        // The open below happens in the test's own process, which needs the variable too; Launch
        // passes it only to the program.
        testing_support::ScopedEnv env("LUMIVARDEN_DEVICE_DIR", devices);
        // Share mode 0 keeps others out while the handle is open, so it must be closed only after
        // the launch has run.
        HANDLE holder = CreateFileW(u"CIF1:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        EXPECT_EQ(Launch().exitStatus, 0);
        CloseHandle(holder);
    }
    EXPECT_EQ(Enabled().second, (testing_support::Bytes{'1', 0, 0, 0}));
    EXPECT_TRUE(driver.LampLines().empty());
    // The last line is the launch's own open, refused with 32, the sharing violation code; no
    // control line follows it.
    EXPECT_EQ(driver.LogLines().back(), "open access=80000000 share=00000000 status=32");
}

}  // namespace
