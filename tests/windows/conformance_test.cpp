// The registry conformance table, run against the host layer and against
// Wine's registry: every compared line must be the same. And the case of
// every code unit, as the platform's registry takes it, against the host's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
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
    testing_wine::Run({"reg", "delete", "HKEY_CURRENT_USER\\" + key, "/f"}, work.path());
    ASSERT_EQ(host.exitStatus, 0) << host.err;
    ASSERT_EQ(platform.exitStatus, 0) << platform.err;

    const auto expected = ComparedLines(platform.out);
    const auto actual = ComparedLines(host.out);
    ASSERT_GT(expected.size(), 40u) << platform.out;
    for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        EXPECT_EQ(i < actual.size() ? actual[i] : "(nothing)",
                  i < expected.size() ? expected[i] : "(nothing)")
            << "line " << i + 1 << ": host layer, then Wine";
    }
}

// For every code unit, the last unit of its letter, as the host folds case:
// the unit itself when no other folds with it.
std::map<unsigned, unsigned> HostLastOfLetter() {
    std::map<char16_t, unsigned> last;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        last[lumivarden::host::FoldCase(static_cast<char16_t>(unit))] = unit;
    }
    std::map<unsigned, unsigned> byUnit;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        const unsigned found = last[lumivarden::host::FoldCase(static_cast<char16_t>(unit))];
        if (found != unit) byUnit[unit] = found;
    }
    return byUnit;
}

TEST(ConformanceTest, EveryCodeUnitsCaseIsAsThePlatformsRegistryTakesIt) {
    if (const auto why = testing_wine::Unavailable()) GTEST_SKIP() << *why;
    TempDir work;
    const std::string key = "Software\\Lumivarden Case\\" + std::to_string(getpid());
    const auto probe = testing_wine::Run({testing_wine::CaseProbeProgram(), key}, work.path());
    testing_wine::Run({"reg", "delete", "HKEY_CURRENT_USER\\" + key, "/f"}, work.path());
    ASSERT_EQ(probe.exitStatus, 0) << probe.err;

    std::map<unsigned, unsigned> byValue;
    std::map<unsigned, unsigned> byKey;
    std::istringstream lines(probe.out);
    for (unsigned unit, value, key; lines >> std::hex >> unit >> value >> key;) {
        if (value != unit) byValue[unit] = value;
        if (key != unit) byKey[unit] = key;
    }
    ASSERT_GT(byValue.size(), 2000u) << probe.out.substr(0, 200);
    const std::map<unsigned, unsigned> host = HostLastOfLetter();
    EXPECT_EQ(byKey, byValue) << "key and value names fold alike on the platform";
    std::ostringstream differences;
    int count = 0;
    for (unsigned unit = 1; unit < 0x10000; ++unit) {
        const auto platform = byValue.find(unit);
        const auto ours = host.find(unit);
        const unsigned expected = platform == byValue.end() ? unit : platform->second;
        const unsigned actual = ours == host.end() ? unit : ours->second;
        if (actual != expected && ++count <= 20) {
            differences << std::hex << " U+" << unit << " (host U+" << actual << ", platform U+"
                        << expected << ")";
        }
    }
    EXPECT_EQ(count, 0) << "code units whose letter ends elsewhere:" << differences.str();
}

}  // namespace
