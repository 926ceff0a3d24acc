// The registry conformance table, run against the host layer and against
// Wine's registry: every compared line must be the same. And the case of
// every code unit, as the platform's registry takes it, against the host's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "names.h"
#include "wine.h"

namespace {

using testing_support::TempDir;

// The compared lines of the program's output, without Windows line ends.
std::vector<std::string> ComparedLines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("~ ", 0) != 0) lines.push_back(line);
    }
    return lines;
}

TEST(ConformanceTest, HostRegistryAnswersAsThePlatformDoes) {
    if (const auto why = testing_wine::Unavailable()) GTEST_SKIP() << *why;
    TempDir work;
    const std::string key = "Software\\Lumivarden Conformance\\" + std::to_string(getpid());

    const auto host =
        testing_support::RunToEnd({LUMIVARDEN_CONFORMANCE, key},
                                  {"LUMIVARDEN_REGISTRY_DIR=" + work / "registry"}, work.path());
    const auto platform = testing_wine::Run({testing_wine::ConformanceProgram(), key}, work.path());
    // Its keys go beyond the platform's documented limits, which Wine allows.
    EXPECT_TRUE(testing_wine::DeleteKey(key, work.path()));
    ASSERT_EQ(host.exitStatus, 0) << host.err;
    ASSERT_EQ(platform.exitStatus, 0) << platform.err;

    const auto expected = ComparedLines(platform.out);
    const auto actual = ComparedLines(host.out);
    ASSERT_GT(expected.size(), 40u) << platform.out;
    // The table every build of the host layer is held to must be the platform's.
    EXPECT_EQ(ComparedLines(testing_support::ReadFile(std::string(LUMIVARDEN_SOURCE_DIR) +
                                                      "/tests/conformance/registry_table.txt")),
              expected)
        << "tests/conformance/registry_table.txt differs from what the platform answers";
    for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "(nothing)",
                  i < expected.size() ? expected[i] : "(nothing)")
            << "line " << i + 1 << ": host layer, then Wine";
    }
}

// As the host folds case: each unit whose letter has a later unit, and that
// unit; and each unit whose letter has an earlier one.
struct HostLetters {
    std::map<unsigned, unsigned> later;
    std::set<unsigned> withEarlier;
};

HostLetters HostFolding() {
    std::map<char16_t, unsigned> first;
    std::map<char16_t, unsigned> last;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        const char16_t letter = lumivarden::host::FoldCase(static_cast<char16_t>(unit));
        first.emplace(letter, unit);
        last[letter] = unit;
    }
    HostLetters host;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        const char16_t letter = lumivarden::host::FoldCase(static_cast<char16_t>(unit));
        if (last[letter] != unit) host.later[unit] = last[letter];
        if (first[letter] != unit && unit != '\\') host.withEarlier.insert(unit);
    }
    return host;
}

TEST(ConformanceTest, EveryCodeUnitsCaseIsAsThePlatformsRegistryTakesIt) {
    if (const auto why = testing_wine::Unavailable()) GTEST_SKIP() << *why;
    TempDir work;
    const std::string key = "Software\\Lumivarden Case\\" + std::to_string(getpid());
    const auto probe = testing_wine::Run({testing_wine::CaseProbeProgram(), key}, work.path(),
                                         std::chrono::minutes(3));
    // Its names would stay in the prefix the other tests share otherwise.
    ASSERT_TRUE(testing_wine::DeleteKey(key, work.path(), std::chrono::minutes(2)));
    ASSERT_EQ(probe.exitStatus, 0) << probe.err;

    HostLetters platform;
    std::istringstream lines(probe.out);
    for (std::string first; lines >> first;) {
        unsigned unit = 0;
        if (first == "key") {
            lines >> std::hex >> unit;
            platform.withEarlier.insert(unit);
        } else {
            std::istringstream(first) >> std::hex >> unit;
            lines >> std::hex >> platform.later[unit];
        }
    }
    ASSERT_GT(platform.later.size(), 1000u) << probe.out.substr(0, 200);
    const HostLetters host = HostFolding();
    // Reported as the first differences, each in hex.
    const auto differences = [](const auto& a, const auto& b) {
        std::ostringstream out;
        int count = 0;
        for (const auto& each : a) {
            if (b.count(each) == 0 && ++count <= 20) out << " " << std::hex << each;
        }
        return out.str();
    };
    std::set<std::pair<unsigned, unsigned>> hostPairs(host.later.begin(), host.later.end());
    std::set<std::pair<unsigned, unsigned>> platformPairs(platform.later.begin(),
                                                          platform.later.end());
    EXPECT_EQ(hostPairs.size(), platformPairs.size());
    std::ostringstream pairs;
    for (const auto& [unit, later] : hostPairs) {
        if (platformPairs.count({unit, later}) == 0)
            pairs << " " << std::hex << unit << "/" << later;
    }
    for (const auto& [unit, later] : platformPairs) {
        if (hostPairs.count({unit, later}) == 0) pairs << " " << std::hex << unit << "/" << later;
    }
    EXPECT_EQ(pairs.str(), "") << "value names: units and the last of their letter that differ";
    EXPECT_EQ(differences(host.withEarlier, platform.withEarlier), "")
        << "keys only the host folds";
    EXPECT_EQ(differences(platform.withEarlier, host.withEarlier), "")
        << "keys only the platform folds";
}

}  // namespace
