// Times whole launches, each beside the floor it is judged against, in
// interleaved rounds: each round runs a table's cases in a new random order,
// and the figures are medians. Counts instructions with callgrind and peak
// memory through a small starter, and prints each target beside its figure.
// Not a test: nothing here fails a build.
//
//   lumivarden-bench --program P --empty P --plain-empty P --driver P --shell S
//                    [--baseline P] [--rounds N] [--dir D] [--exe WINDOWS_EXE]
//   lumivarden-bench --write-hives FOLDER
//
// --empty is the empty program built like the tool, --plain-empty the same as
// a user compiles it (g++ -O2, shared libraries), --baseline an earlier build
// of the tool to time beside this one.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_hives.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Case {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env;
    // Run only once its hive has been still for more than 2 s, as a launch
    // that finds the file no newer than that trusts its index without reading
    // it again; then at once again, back to back, a launch that compares.
    bool rested = false;
    std::vector<double> wall = {};
    std::vector<double> wallAgain = {};
    Clock::time_point lastRun = {};
};

constexpr auto StillFor = std::chrono::milliseconds(2100);

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (auto& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// As hyperfine -N starts a command: spawned from this process, with the
// standard streams on /dev/null and this environment, the case's own first.
double RunOnce(const Case& c) {
    std::vector<std::string> args = c.argv;
    std::vector<std::string> envs = c.env;
    for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> env = Pointers(envs);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    const auto start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    int status = 0;
    if (spawned == 0) waitpid(pid, &status, 0);
    const double wall = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "bench: cannot start %s\n", argv[0]);
        std::exit(2);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench: %s ended with status %d\n", c.name.c_str(), status);
        std::exit(2);
    }
    return wall;
}

void Run(Case& c) {
    if (!c.rested) {
        c.wall.push_back(RunOnce(c));
        return;
    }
    std::this_thread::sleep_until(c.lastRun + StillFor);
    c.wall.push_back(RunOnce(c));
    c.wallAgain.push_back(RunOnce(c));
    c.lastRun = Clock::now();
}

// Runs every case once to warm the caches, then the rounds.
void Time(std::vector<Case>& cases, int rounds) {
    for (auto& c : cases) Run(c);
    for (auto& c : cases) c.wall.clear(), c.wallAgain.clear();
    std::vector<std::size_t> order(cases.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::mt19937 random(12345);
    for (int round = 0; round < rounds; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        for (std::size_t i : order) Run(cases[i]);
    }
}

// When a count is taken: right after another launch on the same hive, which
// then finds the file recent and compares it, or after the hive has been
// still for more than 2 s.
enum class Moment { RightAfterAnother, Rested };

void Prepare(const Case& c, Moment moment) {
    if (moment == Moment::Rested) {
        std::this_thread::sleep_for(StillFor);
    } else {
        RunOnce(c);
    }
}

std::string Command(const Case& c, const std::string& before) {
    std::string command = "env -i";
    for (const auto& e : c.env) command.append(" '").append(e).append("'");
    command.append(" ").append(before);
    for (const auto& a : c.argv) command.append(" '").append(a).append("'");
    return command;
}

std::vector<double> ReadNumbers(const std::string& command) {
    std::vector<double> numbers;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        double number = 0;
        while (std::fscanf(pipe, "%lf", &number) == 1) numbers.push_back(number);
        pclose(pipe);
    }
    return numbers;
}

double ReadNumber(const std::string& command) {
    const std::vector<double> numbers = ReadNumbers(command);
    return numbers.empty() ? -1 : numbers[0];
}

struct Usage {
    double peakKiB = -1;
    double pageFaults = -1;
};

// Peak resident memory and page faults, the medians of a few runs, through
// the small starter built beside this program (a child spawned from here
// would count this process's pages).
Usage MemoryUse(const std::string& starter, const Case& c) {
    std::vector<double> peaks, faults;
    for (int run = 0; run < 5; ++run) {
        const std::vector<double> numbers = ReadNumbers(Command(c, "'" + starter + "'"));
        if (numbers.size() != 2) return {};
        peaks.push_back(numbers[0]);
        faults.push_back(numbers[1]);
    }
    return {Median(peaks), Median(faults)};
}

double Instructions(const Case& c, Moment moment = Moment::RightAfterAnother) {
    Prepare(c, moment);
    return ReadNumber(Command(c, "valgrind --tool=callgrind --callgrind-out-file=/dev/null") +
                      " 2>&1 | sed -n 's/.*Collected : \\([0-9]*\\).*/\\1/p'");
}

// The system calls of one run, as strace -f counts them.
long SystemCalls(const Case& c, Moment moment) {
    Prepare(c, moment);
    return static_cast<long>(ReadNumber(Command(c, "/usr/bin/strace -f -qq -o /dev/stdout") +
                                        " 2>/dev/null | grep -Evc '^([0-9]+ +)?(\\+\\+\\+|---)'"));
}

// The bytes one run reads from its hive, whatever call reads them.
double HiveBytesRead(const Case& c, Moment moment) {
    Prepare(c, moment);
    return ReadNumber(
        Command(c,
                "/usr/bin/strace -f -qq -y -e trace=read,pread64,readv,preadv,preadv2 -o "
                "/dev/stdout") +
        " 2>/dev/null | awk '/HKEY_CURRENT_USER.reg>/ && $NF > 0 { sum += $NF } END { print sum + "
        "0 }'");
}

long long StrippedSize(const std::string& program) {
    const std::string copy = program + ".stripped";
    if (std::system(("strip -o '" + copy + "' '" + program + "'").c_str()) != 0) return -1;
    const auto size = static_cast<long long>(fs::file_size(copy));
    fs::remove(copy);
    return size;
}

std::string Verdict(bool holds) {
    return holds ? "holds" : "MISSED";
}

struct Options {
    std::string program, empty, plainEmpty, driver, shell, baseline, exe, dir = "/dev/shm";
    int rounds = 200;
};

struct Bench {
    Options options;
    std::string base;     // the bench's own folder
    std::string starter;  // the peak-memory starter
    std::string floorProgram;

    std::string Registry(const std::string& name) const {
        return "LUMIVARDEN_REGISTRY_DIR=" + base + "/" + name;
    }
    std::string NoDevices() const { return "LUMIVARDEN_DEVICE_DIR=" + base + "/no-devices"; }
    Case Launch(const std::string& name, const std::string& folder) const {
        return Case{name, {options.program}, {Registry(folder), NoDevices()}};
    }
    // The hive's file work alone, on a copy of the hive of its own; with the
    // three comparisons a launch's later calls make, when asked.
    Case Floor(const std::string& folder, bool comparisons = false) const {
        const std::string copy = folder + (comparisons ? "-compared" : "-floor");
        fs::create_directories(base + "/" + copy);
        fs::copy_file(base + "/" + folder + "/HKEY_CURRENT_USER.reg",
                      base + "/" + copy + "/HKEY_CURRENT_USER.reg",
                      fs::copy_options::overwrite_existing);
        std::vector<std::string> argv = {floorProgram};
        if (comparisons) argv.push_back("3");
        return Case{"I/O floor", argv, {Registry(copy)}};
    }
};

// hyperfine -N's mean and median, in microseconds, of each command given,
// timed one after the other as hyperfine times them; empty when hyperfine is
// not there.
std::vector<std::pair<double, double>> Hyperfine(const std::vector<std::string>& commands, int runs,
                                                 const std::string& json) {
    std::string line = "hyperfine -N --style none --warmup 20 --runs " + std::to_string(runs) +
                       " --export-json '" + json + "'";
    for (const auto& command : commands) line += " '" + command + "'";
    std::vector<std::pair<double, double>> results;
    if (std::system(("command -v hyperfine >/dev/null && " + line + " >/dev/null").c_str()) != 0) {
        return results;
    }
    std::FILE* in = std::fopen(json.c_str(), "r");
    std::string text;
    for (int ch; in != nullptr && (ch = std::fgetc(in)) != EOF;) text += static_cast<char>(ch);
    if (in != nullptr) std::fclose(in);
    const auto number = [&](const char* key, std::size_t from) {
        const std::size_t at = text.find(key, from);
        return at == std::string::npos ? -1.0
                                       : 1e6 * std::atof(text.c_str() + at + std::strlen(key));
    };
    for (std::size_t at = text.find("\"command\""); at != std::string::npos;
         at = text.find("\"command\"", at + 1)) {
        results.emplace_back(number("\"mean\":", at), number("\"median\":", at));
    }
    return results;
}

// A launch with no hive of any size: against the empty program, and against
// an earlier build of the tool when one is given.
double SmallLaunch(Bench& bench, pid_t* driver) {
    const Options& o = bench.options;
    const std::string devices = bench.base + "/devices";
    fs::create_directories(devices);
    // The driver keeps its state in the bench's folder, not the user's.
    setenv("XDG_STATE_HOME", (bench.base + "/state").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (bench.base + "/runtime").c_str(), 1);
    std::vector<std::string> args = {o.driver, "--device-dir", devices, "--no-led"};
    std::vector<char*> argv = Pointers(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn(driver, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    struct stat info {};
    for (int i = 0; i < 400 && stat((devices + "/CIF1:").c_str(), &info) != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<Case> cases = {
        {"empty program, g++ -O2 shared", {o.plainEmpty}, {}},
        {"empty program, built like the tool", {o.empty}, {}},
        bench.Launch("launch, no driver", "small"),
        {"launch, with the stand-in driver",
         {o.program},
         {bench.Registry("small-driver"), "LUMIVARDEN_DEVICE_DIR=" + devices}},
        {"naive shell script toggling a file",
         {"/bin/sh", o.shell},
         {bench.Registry("shell"), "PATH=/usr/bin:/bin"}},
    };
    if (!o.baseline.empty()) {
        cases.push_back({"launch, earlier build",
                         {o.baseline},
                         {bench.Registry("baseline"), bench.NoDevices()}});
    }
    fs::create_directories(bench.base + "/shell");
    Time(cases, o.rounds);
    std::vector<Usage> usage(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) usage[i] = MemoryUse(bench.starter, cases[i]);

    const double plain = Median(cases[0].wall);
    std::printf("Small launch (%d rounds)\n\n%-38s %10s %14s %12s %12s\n", o.rounds, "case",
                "wall us", "x plain empty", "peak KiB", "page faults");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::printf("%-38s %10.0f %14.2f %12.0f %12.0f\n", c.name.c_str(), Median(c.wall),
                    Median(c.wall) / plain, usage[i].peakKiB, usage[i].pageFaults);
    }
    const double launch = Median(cases[2].wall);
    std::printf("\nlaunch / empty program as a user compiles it: %.2f (no target: see the notes)\n",
                launch / plain);
    std::fflush(stdout);

    // The same two, timed by hyperfine, whose launches find this bench's
    // folders through the environment they inherit.
    setenv("LUMIVARDEN_REGISTRY_DIR", (bench.base + "/small-hyperfine").c_str(), 1);
    setenv("LUMIVARDEN_DEVICE_DIR", (bench.base + "/no-devices").c_str(), 1);
    const auto timed =
        Hyperfine({o.plainEmpty, o.program}, o.rounds, bench.base + "/hyperfine.json");
    unsetenv("LUMIVARDEN_REGISTRY_DIR");
    unsetenv("LUMIVARDEN_DEVICE_DIR");
    if (timed.size() == 2) {
        std::printf(
            "hyperfine -N, %d runs each: empty %.0f us, launch %.0f us (means); "
            "launch / empty %.2f by the means, %.2f by the medians\n",
            o.rounds, timed[0].first, timed[1].first, timed[1].first / timed[0].first,
            timed[1].second / timed[0].second);
    } else {
        std::printf("hyperfine -N: not run (is hyperfine installed?)\n");
    }

    if (!o.baseline.empty()) {
        const double earlier = Median(cases.back().wall);
        std::printf("launch / earlier build: %.3f (target: no slower)\n", launch / earlier);
        std::printf("instructions: launch %.0f, earlier build %.0f\n", Instructions(cases[2]),
                    Instructions(cases.back()));
    }
    std::printf("instructions: empty program %.0f, launch %.0f\n", Instructions(cases[0]),
                Instructions(cases[2]));
    const long empty = SystemCalls(cases[0], Moment::Rested);
    const long afterAnother = SystemCalls(cases[2], Moment::RightAfterAnother);
    const long rested = SystemCalls(cases[2], Moment::Rested);
    std::printf(
        "system calls: empty program %ld; launch right after another %ld (%+ld, target "
        "<= +30: %s), launch on a hive still for 2 s %ld (%+ld)\n",
        empty, afterAnother, afterAnother - empty, Verdict(afterAnother - empty <= 30).c_str(),
        rested, rested - empty);
    const long long stripped = StrippedSize(o.program);
    std::printf("stripped program: %lld bytes (target <= 57344: %s)\n", stripped,
                Verdict(stripped > 0 && stripped <= 57344).c_str());
    std::fflush(stdout);
    const std::string needed =
        "readelf -d '" + o.program + "' | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/  \\1/p'";
    std::printf("libraries it loads:\n");
    std::fflush(stdout);
    if (std::system(needed.c_str()) != 0) std::printf("  (readelf failed)\n");
    if (!o.exe.empty() && fs::exists(o.exe)) {
        std::printf("Windows program: %lld bytes\n", static_cast<long long>(fs::file_size(o.exe)));
    }
    return usage[2].peakKiB;
}

// The index's memory a key, beside the file's own.
constexpr double IndexBytesPerKey = 64;

// The peak memory a launch on the file may take: twice the file, the index's
// for each key and the small launch's own.
double MemoryBoundKiB(const bench::HiveFile& file, double programFloorKiB) {
    return (2 * static_cast<double>(file.bytes) +
            IndexBytesPerKey * static_cast<double>(file.keys)) /
               1024 +
           programFloorKiB;
}

// Whether a launch's peak memory and page faults stay within the I/O
// floor's, which holds the whole file too, and the index's for each key.
bool WithinFloorAndIndex(const Usage& launch, const Usage& floor, std::size_t keys) {
    const double index = IndexBytesPerKey * static_cast<double>(keys);
    return launch.peakKiB <= floor.peakKiB + index / 1024 &&
           launch.pageFaults <= floor.pageFaults + index / 4096;
}

// Hives of other programs' values and an export-like one, each launch against
// its I/O floor: on a hive still for more than 2 s, and back to back.
void Hives(Bench& bench, double programFloorKiB) {
    struct Hive {
        const char* name;
        std::string folder;
        bench::HiveFile file;
    };
    std::vector<Hive> hives = {
        {"10,000 values in 1,000 keys", "h10k",
         bench::WriteSeededHive(bench.base + "/h10k", 10000, 10)},
        {"100,000 values in 10,000 keys", "h100k",
         bench::WriteSeededHive(bench.base + "/h100k", 100000, 10)},
        {"5 MB export-like", "h5m",
         bench::WriteShapedHive(bench.base + "/h5m", bench::Shape::ExportLike, 5 << 20)},
    };
    std::vector<Case> cases;
    for (const Hive& hive : hives) {
        cases.push_back(bench.Launch(hive.name, hive.folder));
        cases.back().rested = true;
        cases.push_back(bench.Floor(hive.folder));
        cases.push_back(bench.Floor(hive.folder, true));
    }
    const int rounds = std::max(10, bench.options.rounds / 4);
    Time(cases, rounds);
    std::printf("\nHives against the I/O floor (%d rounds)\n\n", rounds);
    std::printf("%-30s %7s %9s %9s %8s %7s %9s %8s %7s %11s\n", "hive", "KiB", "rested us",
                "floor us", "x floor", "target", "b2b us", "x floor", "target", "x floor+3c");
    for (std::size_t h = 0; h < hives.size(); ++h) {
        const Case& launch = cases[3 * h];
        const double floor = Median(cases[3 * h + 1].wall);
        const double ratio = Median(launch.wall) / floor;
        const double ratioAgain = Median(launch.wallAgain) / floor;
        std::printf("%-30s %7.0f %9.0f %9.0f %8.2f %7s %9.0f %8.2f %7s %11.2f\n", hives[h].name,
                    static_cast<double>(hives[h].file.bytes) / 1024, Median(launch.wall), floor,
                    ratio, Verdict(ratio <= 1.10).c_str(), Median(launch.wallAgain), ratioAgain,
                    Verdict(ratioAgain <= 1.10).c_str(),
                    Median(launch.wallAgain) / Median(cases[3 * h + 2].wall));
    }
    std::printf(
        "(rested: the hive still for more than 2 s before the launch, within 1.10 times the "
        "floor; b2b: right after the rested one, so that it finds the file recent and compares "
        "it at each later call, within 1.10 too; x floor+3c: against the floor that also compares "
        "it three times)\n\n");
    std::printf("%-30s %11s %11s %10s %10s %10s %11s %10s %10s %10s %7s %7s %7s\n", "hive",
                "read rested", "target", "read b2b", "instr/B", "target", "instr/B b2b", "peak KiB",
                "bound KiB", "floor KiB", "faults", "floor", "target");
    for (std::size_t h = 0; h < hives.size(); ++h) {
        const Case& launch = cases[3 * h];
        const double bytes = static_cast<double>(hives[h].file.bytes);
        const double readRested = HiveBytesRead(launch, Moment::Rested) / bytes;
        const double readAgain = HiveBytesRead(launch, Moment::RightAfterAnother) / bytes;
        const double perByte = Instructions(launch, Moment::Rested) / bytes;
        const double perByteAgain = Instructions(launch) / bytes;
        const Usage use = MemoryUse(bench.starter, launch);
        const Usage floor = MemoryUse(bench.starter, cases[3 * h + 1]);
        const double bound = MemoryBoundKiB(hives[h].file, programFloorKiB);
        std::printf(
            "%-30s %10.2fx %11s %9.2fx %10.2f %10s %11.2f %10.0f %10.0f %10.0f %7.0f %7.0f %7s\n",
            hives[h].name, readRested, Verdict(readRested * bytes <= bytes + 65536).c_str(),
            readAgain, perByte, Verdict(perByte <= 2).c_str(), perByteAgain, use.peakKiB, bound,
            floor.peakKiB, use.pageFaults, floor.pageFaults,
            Verdict(WithinFloorAndIndex(use, floor, hives[h].file.keys)).c_str());
    }
    std::printf(
        "(read: the hive's bytes read, as a multiple of its size, rested within its size and "
        "64 KiB; instructions per byte within 2; peak memory within the bound, twice the file, "
        "64 bytes a key and the small launch's own; peak memory and page faults within the I/O "
        "floor's and the index's, 64 bytes a key)\n");
}

// What a launch may cost a file: 2 instructions a byte, 50 a line and 100 a key.
double InstructionBudget(const bench::HiveFile& file) {
    return 2.0 * static_cast<double>(file.bytes) + 50.0 * static_cast<double>(file.lines) +
           100.0 * static_cast<double>(file.keys);
}

// The shapes at two sizes: the cost of a byte against its budget, the memory bound.
void Shapes(Bench& bench, double programFloorKiB) {
    const std::size_t sizes[] = {std::size_t{4} << 20, std::size_t{16} << 20};
    struct Row {
        bench::Shape shape;
        std::size_t size;
        bench::HiveFile file;
        std::string folder;
        double perByte = 0;
        Usage use = {};
        Usage floor = {};
        double launchUs = 0;
        double floorUs = 0;
    };
    std::vector<Row> rows;
    std::vector<Case> cases;
    for (bench::Shape shape : bench::Shapes) {
        for (std::size_t size : sizes) {
            const std::string folder = "shape" + std::to_string(static_cast<int>(shape)) + "-" +
                                       std::to_string(size >> 20);
            rows.push_back({shape, size,
                            bench::WriteShapedHive(bench.base + "/" + folder, shape, size),
                            folder});
            cases.push_back(bench.Launch(bench::ShapeName(shape), folder));
            cases.push_back(bench.Floor(folder));
        }
    }
    const int rounds = std::max(5, bench.options.rounds / 20);
    Time(cases, rounds);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        rows[r].perByte =
            Instructions(cases[2 * r], Moment::Rested) / static_cast<double>(rows[r].file.bytes);
        rows[r].use = MemoryUse(bench.starter, cases[2 * r]);
        rows[r].floor = MemoryUse(bench.starter, cases[2 * r + 1]);
        rows[r].launchUs = Median(cases[2 * r].wall);
        rows[r].floorUs = Median(cases[2 * r + 1].wall);
    }
    std::printf("\nShapes (%d rounds)\n\n", rounds);
    std::printf("%-24s %6s %9s %9s %10s %10s %8s %12s %10s %11s %8s %10s %7s %7s %8s %8s %9s\n",
                "shape", "MiB", "keys", "lines", "instr/byte", "budget/B", "budget", "x own 4 MiB",
                "peak KiB", "bound KiB", "memory", "floor KiB", "faults", "floor", "target",
                "x floor", "launch us");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        const double bytes = static_cast<double>(row.file.bytes);
        const double budget = InstructionBudget(row.file) / bytes;
        const double ownSmall = rows[r - r % 2].perByte;
        const double bound = MemoryBoundKiB(row.file, programFloorKiB);
        std::printf(
            "%-24s %6.1f %9zu %9zu %10.2f %10.2f %8s %12.2f %10.0f %11.0f %8s %10.0f %7.0f %7.0f "
            "%8s %8.2f %9.0f\n",
            bench::ShapeName(row.shape), bytes / (1 << 20), row.file.keys, row.file.lines,
            row.perByte, budget, Verdict(row.perByte <= budget).c_str(), row.perByte / ownSmall,
            row.use.peakKiB, bound, Verdict(row.use.peakKiB <= bound).c_str(), row.floor.peakKiB,
            row.use.pageFaults, row.floor.pageFaults,
            Verdict(WithinFloorAndIndex(row.use, row.floor, row.file.keys)).c_str(),
            row.launchUs / row.floorUs, row.launchUs);
    }
    std::printf(
        "(budget: 2 instructions a byte, 50 a line and 100 a key the file makes, a byte of "
        "the file's; x own 4 MiB: instructions a byte against the same shape's at 4 MiB, "
        "within 1.5; memory: peak within the bound; target: peak memory and page faults within "
        "the I/O floor's and the index's, 64 bytes a key)\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The bench's hives alone, to look into a launch on one with callgrind.
    if (argc == 3 && std::string(argv[1]) == "--write-hives") {
        const std::string folder = argv[2];
        bench::WriteSeededHive(folder + "/h10k", 10000, 10);
        bench::WriteSeededHive(folder + "/h100k", 100000, 10);
        bench::WriteShapedHive(folder + "/h5m", bench::Shape::ExportLike, 5 << 20);
        std::printf("hives in %s: h10k, h100k, h5m", folder.c_str());
        // Each shape in a folder named as the bench's table names it.
        for (const bench::Shape shape : bench::Shapes) {
            std::string path = folder + '/';
            const std::size_t name = path.size();
            path += bench::ShapeName(shape);
            std::replace(path.begin() + static_cast<std::ptrdiff_t>(name), path.end(), ' ', '-');
            bench::WriteShapedHive(path, shape, 4 << 20);
            std::printf(", %s", path.c_str() + name);
        }
        std::printf(" (the shapes at 4 MiB)\n");
        return 0;
    }
    Bench bench;
    Options& o = bench.options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const std::string value = argv[i + 1];
        if (flag == "--program") o.program = value;
        if (flag == "--empty") o.empty = value;
        if (flag == "--plain-empty") o.plainEmpty = value;
        if (flag == "--driver") o.driver = value;
        if (flag == "--shell") o.shell = value;
        if (flag == "--baseline") o.baseline = value;
        if (flag == "--rounds") o.rounds = std::atoi(value.c_str());
        if (flag == "--dir") o.dir = value;
        if (flag == "--exe") o.exe = value;
    }
    if (o.program.empty() || o.empty.empty() || o.plainEmpty.empty() || o.driver.empty() ||
        o.shell.empty() || o.rounds < 1) {
        std::fprintf(stderr,
                     "usage: lumivarden-bench --program P --empty P --plain-empty P --driver P "
                     "--shell S [--baseline P] [--rounds N] [--dir D] [--exe WINDOWS_EXE]\n");
        return 2;
    }
    const fs::path here = fs::canonical("/proc/self/exe").parent_path();
    bench.starter = (here / "lumivarden-peak-memory").string();
    bench.floorProgram = (here / "lumivarden-io-floor").string();
    bench.base = o.dir + "/lumivarden-bench-XXXXXX";
    if (mkdtemp(bench.base.data()) == nullptr) return 2;
    std::printf("registry on %s; medians of interleaved rounds\n\n", o.dir.c_str());

    pid_t driver = -1;
    const double programFloorKiB = SmallLaunch(bench, &driver);
    std::fflush(stdout);
    Hives(bench, programFloorKiB);
    std::fflush(stdout);
    Shapes(bench, programFloorKiB);

    kill(driver, SIGTERM);
    waitpid(driver, nullptr, 0);
    fs::remove_all(bench.base);
    return 0;
}
