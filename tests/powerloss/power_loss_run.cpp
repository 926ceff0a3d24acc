// Power loss over many launches: records launches under strace, each from the
// state the one before left, on hives of random shapes and sizes, some with a
// stale temporary file; checks every crash state of each and prints how many
// it checked and how many were bad. Exits 1 when any was bad.
//
//   lumivarden-power-loss --program PATH [--launches N] [--seed N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "hive_text.h"
#include "power_loss.h"
#include "seed_hive.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// What the next launch starts from; each fifth a fresh hive, the first none.
std::string Prepare(int launch, std::mt19937& random, const std::string& registry) {
    if (launch == 0) return "no registry folder";
    const std::string hive = registry + "/HKEY_CURRENT_USER.reg";
    std::string what = "the hive the launch before left";
    if (launch % 5 == 1) {
        const int keys = 1 + static_cast<int>(random() % 400);
        fs::remove_all(registry);
        fs::create_directories(registry);
        testing_support::WriteFile(hive, testing_support::WriteHive(testing_support::SeedHive(
                                             keys, 1 + static_cast<int>(random() % 8), random())));
        what = "a fresh hive of " + std::to_string(keys) + " keys";
    }
    if (random() % 4 == 0) {
        testing_support::WriteFile(registry + "/HKEY_CURRENT_USER.reg.tmp",
                                   std::string(random() % 10000, 'x'));
        what += ", a stale temporary file";
    }
    return what + " (" + std::to_string(fs::file_size(hive)) + " bytes)";
}

}  // namespace

int main(int argc, char** argv) {
    std::string program;
    long launches = 20;
    std::uint32_t seed = static_cast<std::uint32_t>(std::random_device{}());
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--program") == 0) program = argv[i + 1];
        if (std::strcmp(argv[i], "--launches") == 0) launches = std::atol(argv[i + 1]);
        if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<std::uint32_t>(std::atol(argv[i + 1]));
    }
    if (program.empty() || launches <= 0 || argc % 2 == 0) {
        std::fprintf(stderr,
                     "usage: lumivarden-power-loss --program PATH [--launches N] [--seed N]\n");
        return 2;
    }
    std::printf("seed %u\n", seed);
    std::mt19937 random(seed);
    const testing_support::TempDir temp;
    const std::string root = temp / "root";
    const std::string registry = root + "/state/lumivarden/registry";
    fs::create_directories(root);
    std::size_t states = 0;
    std::size_t bad = 0;
    for (int launch = 0; launch < launches; ++launch) {
        const std::string start = Prepare(launch, random, registry);
        std::string error;
        const auto recording = power_loss::Record(program, root, registry, &error);
        if (!recording) {
            std::fprintf(stderr, "lumivarden-power-loss: launch %d: %s\n", launch + 1,
                         error.c_str());
            return 2;
        }
        fs::create_directories(temp / "work");
        const power_loss::Verdict verdict =
            power_loss::Check(*recording, program, root, registry, temp / "work");
        states += verdict.states;
        bad += verdict.bad.size();
        std::printf("launch %d, from %s: %zu operations, %zu crash states, %zu bad\n", launch + 1,
                    start.c_str(), recording->operations.size(), verdict.states,
                    verdict.bad.size());
        for (const std::string& each : verdict.bad) std::printf("  bad: %s\n", each.c_str());
        std::fflush(stdout);
    }
    std::printf("%ld launches: %zu crash states checked, %zu bad\n", launches, states, bad);
    return bad == 0 ? 0 : 1;
}
