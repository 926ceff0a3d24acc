// Launches side by side with other programs writing to the same hive.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

#include "hive_file.h"
#include "hive_text.h"
#include "seed_hive.h"
#include "test_support.h"
#include "winapi.h"

namespace {

using testing_support::Bytes;
using testing_support::TempDir;

// The counts have ceilings: WriterKey yields a digit for up to 10 writers, and FinalSlot keeps the
// round in one byte, which is enough for up to 256 writes each.
constexpr int Launchers = 3;
constexpr int LaunchesEach = 40;
constexpr int Writers = 3;
constexpr int WritesEach = 60;

std::u16string WriterKey(int writer) {
    return u"Software\\Writer" + std::u16string(1, u'0' + writer);
}
std::u16string SlotName(int slot) {
    return u"slot" + std::u16string(1, u'0' + slot);
}

// What a writer leaves behind: a set of slot i in round r holds r; every third
// round deletes the slot instead.
std::optional<Bytes> FinalSlot(int slot) {
    // Replays RunWriter's schedule for one slot, so the % 5 and % 3 rules have to change in both
    // places. Slot 3 is last touched in round 58, and 58 % 3 is 1, so it holds 58; slot 4 ends
    // with round 59, and 59 % 3 is 2, so it is gone.
    std::optional<Bytes> last;
    for (int round = 0; round < WritesEach; ++round) {
        if (round % 5 != slot) continue;
        if (round % 3 == 2) {
            last.reset();
        } else {
            last = Bytes{static_cast<std::uint8_t>(round), 0, 0, 0};
        }
    }
    return last;
}

// Keys and values in name order: writers re-add values in an order of their own.
testing_support::Hive Canonical(testing_support::Hive hive) {
    auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
    for (auto& key : hive.keys) std::sort(key.values.begin(), key.values.end(), byName);
    std::sort(hive.keys.begin(), hive.keys.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    return hive;
}

// A child process: sets and deletes its own values through the host layer.
int RunWriter(int writer) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, WriterKey(writer).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        // Each failure has its own exit code, 10 or 11 here and 20 in RunLauncher, so the status
        // the parent prints tells which step failed.
        return 10;
    }
    for (int round = 0; round < WritesEach; ++round) {
        const std::u16string name = SlotName(round % 5);
        LONG status;
        if (round % 3 == 2) {
            status = RegDeleteValueW(key, name.c_str());
            // A delete may find nothing: round 2 is the first to touch slot 2 and already deletes
            // it.
            if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        } else {
            const DWORD data = static_cast<DWORD>(round);
            status = RegSetValueExW(key, name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&data), 4);
        }
        if (status != ERROR_SUCCESS) return 11;
    }
    RegCloseKey(key);
    return 0;
}

// A child process: launches the tool one after the other, each within a bound.
int RunLauncher(const std::string& folder) {
    for (int i = 0; i < LaunchesEach; ++i) {
        const auto launch = testing_support::RunToEnd({LUMIVARDEN_PROGRAM}, {}, folder);
        if (launch.exitStatus != 0) return 20;  // -1 there means it hung or crashed
    }
    return 0;
}

TEST(ParallelLaunches, LoseNothingAndNeverShowAHalfWrittenHive) {
    TempDir temp;
    const std::string registry = temp / "registry";
    testing_support::ScopedEnv registryEnv("LUMIVARDEN_REGISTRY_DIR", registry);
    testing_support::ScopedEnv deviceEnv("LUMIVARDEN_DEVICE_DIR", temp / "devices");
    std::filesystem::create_directories(registry);
    const auto seeded = testing_support::SeedHive(20, 6, 7);
    const std::string hivePath = registry + "/HKEY_CURRENT_USER.reg";
    testing_support::WriteFile(hivePath, testing_support::WriteHive(seeded));

    std::vector<pid_t> children;
    for (int i = 0; i < Launchers + Writers; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit ends the child on the spot: it must not go on into the rest of the test, nor run
        // the parent's exit handlers or flush output copied from it. Children 0 to 2 launch, and 3
        // to 5 become writers 0 to 2.
        if (pid == 0) _exit(i < Launchers ? RunLauncher(temp.path()) : RunWriter(i - Launchers));
        children.push_back(pid);
    }

    std::atomic<bool> done{false};
    std::atomic<long> looks{0};
    std::atomic<long> unparsable{0};
    // Started after the last fork, since a fork copies only the calling thread, and a lock another
    // thread held at that moment would stay locked in the child.
    std::thread reader([&] {
        while (!done) {
            if (!testing_support::ReadHiveFile(hivePath)) ++unparsable;
            ++looks;
        }
    });
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        // EXPECT, not ASSERT: leaving the test here would destroy a thread not yet joined, which
        // ends the whole process.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    }
    done = true;
    reader.join();

    // A count of no unparsable hives means something only if the reader looked at least once.
    EXPECT_GT(looks.load(), 0);
    EXPECT_EQ(unparsable.load(), 0) << "of " << looks.load() << " looks";
    const auto hive = testing_support::ReadHiveFile(hivePath);
    ASSERT_TRUE(hive.has_value());

    // Other programs' values untouched, and each writer's last word kept.
    auto expected = testing_support::WithoutEnabled(seeded);
    // The key is expected even where slots were deleted, since deleting a value leaves its key.
    for (int writer = 0; writer < Writers; ++writer) {
        bool created = false;
        auto& key = testing_support::CreateKey(expected, WriterKey(writer), &created);
        for (int slot = 0; slot < 5; ++slot) {
            if (auto data = FinalSlot(slot)) {
                testing_support::SetValue(key, SlotName(slot), REG_DWORD, *data);
            }
        }
    }
    EXPECT_EQ(Canonical(testing_support::WithoutEnabled(*hive)), Canonical(expected));

    const auto* own = testing_support::FindKey(*hive, u"Software\\Lumivarden");
    const auto* enabled = testing_support::FindValue(*own, u"Enabled");
    ASSERT_NE(enabled, nullptr);
    // The UTF-16 text "1" or "2" with its ending NUL. Either passes, as the test does not track
    // how the launches' toggles interleave.
    EXPECT_TRUE(enabled->data == (Bytes{'1', 0, 0, 0}) || enabled->data == (Bytes{'2', 0, 0, 0}));
}

}  // namespace
