/*
 * Provides the scratch folders, environment changes, file access, hive text conversion and child
 * processes that tests build on. A Child spawns its program in a new process group with output
 * going to files, EndsWithin or Wait reaps it, and Out and Err can read the files at any moment.
 * Its pid_ is positive only until the process is reaped, which tells the destructor whether there
 * is anything left to kill. Limits pass through Scaled inside WaitFor, so one setting stretches
 * them together. Two constants set up before main change the environment that children inherit.
 */
#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir() {
    std::string pattern =
        std::filesystem::temp_directory_path().string() + "/lumivarden-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken the owner's rights away from the folder, and remove_all needs them to
    // list and empty it. Errors go to ignored because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // saved_ stays empty when the variable was not set, which differs from holding an empty
    // string; the destructor then unsets it again.
    if (const char* old = std::getenv(name_.c_str())) saved_ = old;
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened yields an empty string rather than an error, the same as an
    // empty file.
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // existing.
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}

namespace {

// Writes the low byte first, whatever the host's order. The unit must fit in 16 bits, so larger
// characters have to be split before they get here.
void PutUnit(std::string& out, char32_t unit) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

std::string HiveFileBytes(const std::string& utf8Text, bool crlf) {
    std::string out = "\xFF\xFE";
    for (std::size_t i = 0; i < utf8Text.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8Text[i]);
        char32_t code = lead;
        // The lead byte tells how many continuation bytes follow. The input must be valid UTF-8,
        // as those bytes are read without a check.
        int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
        // Drops the length marker from the lead byte: the mask is 0x1F, 0x0F or 0x07 for one, two
        // or three extra bytes. For C3 A9, C3 leaves 3, and (3 << 6) | 0x29 gives U+00E9.
        if (extra > 0) code &= 0x3Fu >> extra;
        for (int k = 1; k <= extra; ++k) code = (code << 6) | (utf8Text[i + k] & 0x3F);
        i += 1 + extra;
        // A text that already has "\r\n" would get a second CR here, so such text is passed with
        // crlf false.
        if (crlf && code == U'\n') PutUnit(out, U'\r');
        // Characters past U+FFFF become a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
        // bits give D83D and lower ten DE00.
        if (code >= 0x10000) {
            PutUnit(out, 0xD800 + ((code - 0x10000) >> 10));
            PutUnit(out, 0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            PutUnit(out, code);
        }
    }
    return out;
}

std::string HiveFileText(const std::string& bytes) {
    std::string out;
    // Starts after the two BOM bytes, which are skipped without being looked at; an odd last byte
    // is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t code =
            static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        // Joins a surrogate pair, assuming well-formed text: D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = U+1F600. The extra step of i passes over the second half.
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const char32_t low = static_cast<unsigned char>(bytes[i + 2]) |
                                 (static_cast<unsigned char>(bytes[i + 3]) << 8);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        // Every CR is dropped, even one with no LF after it, so a comparison of this text cannot
        // show stray CRs.
        if (code == U'\r') continue;
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            // For example U+4E2D becomes E4 B8 AD.
            out.push_back(static_cast<char>(0xE0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return out;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
             const std::string& outputFolder) {
    static std::atomic<int> counter{0};
    // The process id separates test programs that share a folder, and the counter separates the
    // children of one program.
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
    outPath_ = outputFolder + "/child-" + tag + ".out";
    errPath_ = outputFolder + "/child-" + tag + ".err";

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
    for (const std::string& extra : extraEnv) {
        const std::size_t equals = extra.find('=');
        // The "=" in the prefix keeps an entry for PATH from removing PATHEXT. Old entries go
        // first, so the name never appears twice.
        const std::string prefix = extra.substr(0, equals) + "=";
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
        if (equals != std::string::npos) environment.push_back(extra);  // "NAME" alone unsets it
    }
    // posix_spawn wants null-terminated pointer arrays. The pointers lead into argv and
    // environment, so neither may change before the spawn.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    env.reserve(environment.size() + 1);
    for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is empty, so a child that reads it sees the end at once instead of waiting on
    // a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // A group of its own, so that what it starts (a program under strace, say)
    // goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a group numbered like the child's own pid, which is what lets kill(-pid_)
    // reach all of it.
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawn does not search PATH, so argv[0] must be a usable path. It returns the error
    // number instead of setting errno.
    const int failed = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
}

namespace {

// No test switches a real LED: a driver started plainly looks for a torch in
// the class folder, which is, for every test that names none, one with no LED.
const bool NoRealLeds = setenv("LUMIVARDEN_LED_CLASS_DIR", "/nonexistent/lumivarden/leds", 0) == 0;

// The drivers of a test program lock their LEDs in a folder of its own, which
// goes with it, with the locks a killed driver left.
class LedLockFolder {
  public:
    LedLockFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "lumivarden-locks-XXXXXX";
        // On failure path_ stays empty and the variable is left alone, and the destructor then
        // removes nothing.
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        chmod(path_.c_str(), 01777);  // for drivers run as nobody too
        // The final 0 keeps a folder that the environment already names.
        setenv("LUMIVARDEN_TEST_LOCK_DIR", path_.c_str(), 0);
    }
    ~LedLockFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    LedLockFolder(const LedLockFolder&) = delete;
    LedLockFolder& operator=(const LedLockFolder&) = delete;

  private:
    std::string path_;
};
const LedLockFolder ledLocks;

}  // namespace

std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
    const char* given = std::getenv("LUMIVARDEN_TIMEOUT_SCALE");
    // An unset, non-numeric, zero or negative setting falls back to the built-in scale. With a
    // scale of 3, a ten-second limit becomes thirty.
    const long scale =
        given != nullptr && std::atol(given) > 0 ? std::atol(given) : LUMIVARDEN_TIMEOUT_SCALE;
    return limit * scale;
}

Child::~Child() {
    if (pid_ > 0) {
        // The negative pid addresses the whole group. The wait afterwards keeps the killed child
        // from staying behind as a zombie.
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void Child::Signal(int signal) const {
    // Goes to the child alone, not its group, and must come before the child is reaped, while pid_
    // still names it.
    kill(pid_, signal);
}

std::optional<Finished> Child::EndsWithin(std::chrono::milliseconds limit) {
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs and its pid once it has ended, when
    // status is filled in too.
    if (pid_ <= 0 || !WaitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
        return std::nullopt;
    }
    // The system may reuse the number once the child is reaped, so it is forgotten here and the
    // destructor signals nobody.
    pid_ = -1;
    Finished finished;
    if (WIFEXITED(status)) finished.exitStatus = WEXITSTATUS(status);
    finished.out = Out();
    finished.err = Err();
    return finished;
}

Finished Child::Wait(std::chrono::milliseconds limit) {
    if (std::optional<Finished> finished = EndsWithin(limit)) return *finished;
    // Past the limit the group is killed, and the result carries -1 with the output written until
    // then.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return Finished{-1, Out(), Err()};
}

std::vector<std::string> UnderShell(const std::string& setup, std::vector<std::string> argv) {
    // The last "sh" becomes $0, so "$@" is exactly the original command with its quoting intact.
    // exec replaces the shell, so the child's pid is the program's and signals reach it directly.
    argv.insert(argv.begin(), {"/bin/sh", "-c", setup + "\nexec \"$@\"", "sh"});
    return argv;
}

std::string LeakCheckOffUnderPtrace() {
    const char* const set = std::getenv("ASAN_OPTIONS");
    std::string options = "ASAN_OPTIONS=";
    // The caller's options come first, joined by a colon, so detect_leaks=0 is the last word on
    // that setting.
    if (set != nullptr && *set != 0) options.append(set).append(":");
    return options + "detect_leaks=0";
}

std::optional<std::string> NotStartableAsNobody(const std::string& program,
                                                const std::string& outputFolder) {
    if (std::string(LUMIVARDEN_EMULATOR).empty()) return std::nullopt;
    // Tried: the emulator must read the program, and the target's libraries,
    // which may lie in a folder closed to other users.
    const Finished started = RunToEnd({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", program, "--version"},
                                      {}, outputFolder);
    if (started.exitStatus == 0) return std::nullopt;
    return std::string(LUMIVARDEN_EMULATOR) + " cannot run " + program +
           " as the user nobody (a folder above the program, or the target's libraries, is "
           "closed to other users): " +
           started.err;
}

Finished RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                  const std::string& outputFolder) {
    // The temporary Child lives until Wait has returned, by which time it is reaped and its
    // destructor has nothing to do.
    return Child(argv, extraEnv, outputFolder).Wait();
}

}  // namespace testing_support
