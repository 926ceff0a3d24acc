// A hive write whose every step can fail, as a full disk or a failing device
// would make it: the launch still ends with 0, the hive is the old one or the
// new one with every other value intact, and the next write leaves nothing over.
#include <gtest/gtest.h>

#include <filesystem>

#include "crash_point.h"
#include "hive_file.h"
#include "hive_text.h"
#include "seed_hive.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using testing_support::FileExists;
using testing_support::Hive;
using testing_support::TempDir;

TEST(HiveWriteFailure, EveryFailingStepKeepsTheOldOrTheNewHive) {
    using lumivarden::host::WriteStep;
    const Hive seeded = testing_support::SeedHive(20, 6, 11);  // "Enabled" holds "2"
    const Hive untouchable = testing_support::WithoutEnabled(seeded);
    // Every step the seam knows, whichever comes in.
    for (const auto& words : lumivarden::host::WriteSteps) {
        const char* step = words.name;
        SCOPED_TRACE(step);
        // A step after the rename fails with the new hive in place.
        const bool stored = words.step > WriteStep::Rename;
        TempDir temp;
        const std::string registry = temp / "registry";
        const std::string hivePath = registry + "/HKEY_CURRENT_USER.reg";
        std::filesystem::create_directories(registry);
        testing_support::WriteFile(hivePath, testing_support::WriteHive(seeded));
        const std::vector<std::string> environment = {"LUMIVARDEN_REGISTRY_DIR=" + registry,
                                                      "LUMIVARDEN_DEVICE_DIR=" + temp / "none"};

        std::vector<std::string> failing = environment;
        failing.push_back(std::string("LUMIVARDEN_FAIL_AT=") + step);
        failing.push_back("LUMIVARDEN_DEBUG=1");
        const auto failed =
            testing_support::RunToEnd({LUMIVARDEN_CRASH_POINTS_PROGRAM}, failing, temp.path());
        EXPECT_EQ(failed.exitStatus, 0);
        // Said as it is: a failure after the rename may not last, one before it changed nothing.
        EXPECT_NE(failed.err.find(stored ? "; the change may not survive a power cut"
                                         : "; the hive stays as it was"),
                  std::string::npos)
            << failed.err;
        std::optional<Hive> hive = testing_support::ReadHiveFile(hivePath);
        ASSERT_TRUE(hive.has_value());
        EXPECT_EQ(testing_support::EnabledText(*hive), stored ? "1" : "2");
        EXPECT_EQ(testing_support::WithoutEnabled(*hive), untouchable);
        EXPECT_FALSE(FileExists(hivePath + ".tmp"));

        const auto next = testing_support::RunToEnd({LUMIVARDEN_PROGRAM}, environment, temp.path());
        EXPECT_EQ(next.exitStatus, 0);
        hive = testing_support::ReadHiveFile(hivePath);
        ASSERT_TRUE(hive.has_value());
        EXPECT_EQ(testing_support::EnabledText(*hive), stored ? "2" : "1");
        EXPECT_EQ(testing_support::WithoutEnabled(*hive), untouchable);
        EXPECT_FALSE(FileExists(hivePath + ".tmp"));
    }
}

}  // namespace
