#include "hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "diagnostics.h"
#include "durable_replace.h"
#include "file_descriptor.h"
#include "folders.h"
#include "hive_import.h"
#include "locations.h"
#include "mutex_guard.h"
#include "posix_io.h"

namespace lumivarden::host {
namespace {

constexpr const char* HiveFileName = "HKEY_CURRENT_USER.reg";
constexpr const char* TempFileName = "HKEY_CURRENT_USER.reg.tmp";
// A file past this size is judged on its size and byte-order mark before it is read.
constexpr std::size_t LargeFileBytes = std::size_t{64} * 1024;
// Code units kept free past the file's, so that a launch's edits do not move them.
constexpr std::size_t EditRoom = 2048;

constexpr bool FileOrderIsHostOrder = std::endian::native == std::endian::little;

// The file holds UTF-16LE: a big-endian host swaps each unit's bytes, into the
// host's order after reading and into the file's before writing.
void SwapUnitBytes(Text& text) {
    for (char16_t& c : text) c = static_cast<char16_t>((c >> 8) | (c << 8));
}

// Whether the bytes read from the file at `at` are the text's there.
bool SameBytes(const char* bytes, const Text& text, std::size_t at, std::size_t size) {
    const char* units = reinterpret_cast<const char*>(text.data());
    if (FileOrderIsHostOrder) return std::memcmp(bytes, units + at, size) == 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != units[(at + i) ^ 1]) return false;
    }
    return true;
}

// Whether the file, of the size fstat gave, holds exactly the text.
// Compared rather than trusted to its size and time, which a same-size
// rewrite within one clock tick keeps. Each read asks for one byte more than
// should be left, so that a file that has not grown ends in the same read.
bool FileHolds(int fd, off_t size, const Text& text) {
    const std::size_t bytes = 2 * text.size();
    if (static_cast<std::size_t>(size) != bytes) return false;
    // Not on the stack, which may be as small as the user's limit allows;
    // used under the store's lock.
    static char chunk[64 * 1024];
    for (std::size_t done = 0;;) {
        const std::size_t wanted = std::min(sizeof chunk, bytes - done + 1);
        const ssize_t got =
            RetryOnInterrupt([&] { return pread(fd, chunk, wanted, static_cast<off_t>(done)); });
        if (got < 0 || done + static_cast<std::size_t>(got) > bytes ||
            !SameBytes(chunk, text, done, static_cast<std::size_t>(got))) {
            return false;
        }
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted) return done == bytes;
    }
}

// Tells a file that may have changed since it was read: its place, size and
// times.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
};

FileIdentity IdentityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

// A file changed within this long before it was read may have changed again
// in the same tick of the coarsest clock file systems keep, with the same
// times: only its bytes tell (git's "racy clean").
constexpr time_t RacyWindowSeconds = 2;

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool ChangedWellBefore(const timespec& changed, const timespec& readAt) {
    return changed.tv_sec + RacyWindowSeconds < readAt.tv_sec ||
           (changed.tv_sec + RacyWindowSeconds == readAt.tv_sec &&
            changed.tv_nsec < readAt.tv_nsec);
}

std::string HivePath(const std::string& directory) {
    return directory + "/" + HiveFileName;
}

// A file that may be the hive: a regular file of the user's; another user's
// is not ours to trust or replace. Says why not when a path is given.
bool IsOwnHiveFile(const struct stat& info, const std::string* path) {
    if (!S_ISREG(info.st_mode)) {
        if (path != nullptr) Diagnose("registry: %s: not a regular file", path->c_str());
        return false;
    }
    if (info.st_uid != EffectiveUser()) {
        if (path != nullptr) {
            Diagnose(
                "registry: %s: belongs to user %u, not to you (user %u): remove it, or give it "
                "back with chown",
                path->c_str(), static_cast<unsigned>(info.st_uid),
                static_cast<unsigned>(EffectiveUser()));
        }
        return false;
    }
    return true;
}

// The registry folder, opened once for the process (and made first, when
// asked), with its name and its identity then.
struct RegistryFolder {
    std::string path;
    FileDescriptor fd;
    dev_t device = 0;
    ino_t inode = 0;
};

// What the process knows of the hive between calls, so that a launch reads
// it once.
struct HiveCache {
    enum class State : std::uint8_t {
        // The document holds no file's bytes: the next call reads the file.
        NothingRead,
        // The document holds the bytes read through `hive`, from a file
        // whose identity was `identity` at `since`, when it had changed
        // lately: a later call compares its bytes.
        HeldOpen,
        // As HeldOpen, but the file had been still well before `since`: its
        // identity unchanged tells that its bytes are.
        Trusted,
    };
    State state = State::NothingRead;
    FileDescriptor hive;
    FileIdentity identity;
    timespec since{};
    HiveDocument document;  // indexed while a file is held open or trusted

    // The file read through `fd` at `at`, of that identity then, is the
    // document's.
    void Hold(FileDescriptor fd, const FileIdentity& then, const timespec& at) {
        hive = std::move(fd);
        Held(then, at);
    }
    // The file held is still the document's: its identity at `at`.
    void Held(const FileIdentity& then, const timespec& at) {
        identity = then;
        since = at;
        state = ChangedWellBefore(then.changed, at) ? State::Trusted : State::HeldOpen;
    }
    void Forget() {
        state = State::NothingRead;
        hive = FileDescriptor();
    }
};

// Kept to the process's end, which closes their descriptors and frees their
// memory: no calls on the way out.
RegistryFolder& folder = *new RegistryFolder;
HiveCache& cache = *new HiveCache;
pthread_mutex_t cacheMutex = PTHREAD_MUTEX_INITIALIZER;

// Forgets the folder and all read through it.
void ForgetFolder() {
    cache.Forget();
    folder = RegistryFolder();
}

// The registry folder's descriptor, opened once for the process (and made
// first, when asked); -1 with errno set when it cannot be.
int OpenRegistryFolder(const std::string& directory, bool make, std::string* error) {
    if (folder.fd.ok() && folder.path == directory) return folder.fd.get();
    ForgetFolder();
    struct stat info {};
    FileDescriptor fd(OpenPrivateFolder(directory, &info, error, make));
    if (!fd.ok()) return -1;
    folder = RegistryFolder{directory, std::move(fd), info.st_dev, info.st_ino};
    return folder.fd.get();
}

// Whether the folder's name still leads to the folder opened: a folder
// renamed or replaced since would take a write where no one looks.
bool FolderStillThere() {
    struct stat info {};
    return stat(folder.path.c_str(), &info) == 0 && info.st_dev == folder.device &&
           info.st_ino == folder.inode;
}

// Says that the hive was written, and truly where: a folder moved between
// the check before the write and the write took it under its new name. Its
// new name is read back only when diagnosing, as it costs calls.
void SayWritten(const std::string& path, std::size_t bytes) {
    if (!Diagnosing()) return;
    if (FolderStillThere()) {
        Diagnose("registry: %s: written, %zu bytes", path.c_str(), bytes);
        return;
    }
    char link[48];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder.fd.get());
    char now[PATH_MAX];
    const ssize_t length = readlink(link, now, sizeof now - 1);
    now[length > 0 ? length : 0] = 0;
    Diagnose(
        "registry: %s/%s (the folder %s was moved there while the hive was written; launches "
        "read %s): written, %zu bytes",
        length > 0 ? now : "(where, /proc cannot tell)", HiveFileName, folder.path.c_str(),
        path.c_str(), bytes);
}

// Whether the hive file is the one the document holds, unchanged: trusted by
// its identity when it had been still well before it was read, else by its
// bytes, read again through the descriptor held. *info is the file's.
bool StillTheHiveRead(const std::string& path, struct stat* info) {
    if (cache.state == HiveCache::State::NothingRead ||
        fstatat(folder.fd.get(), HiveFileName, info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !IsOwnHiveFile(*info, nullptr)) {
        return false;
    }
    const FileIdentity identity = IdentityOf(*info);
    if (identity.device != cache.identity.device || identity.inode != cache.identity.inode) {
        return false;
    }
    const bool trusted =
        cache.state == HiveCache::State::Trusted && SameIdentity(identity, cache.identity);
    if (!trusted) {
        const timespec comparedAt = Now();
        if (!FileHolds(cache.hive.get(), info->st_size, cache.document.text)) return false;
        cache.Held(identity, comparedAt);
    }
    Diagnose("registry: %s: unchanged since it was read, %s", path.c_str(),
             trusted ? "by its identity and times" : "by its bytes");
    return true;
}

// Whether the import's rules refuse a large file on its size and its first
// unit, so that a large file that is no hive is not read whole. Says why when
// they do. A smaller file is read and judged whole, in one read; so is one
// whose first unit cannot be read here (the read whole then says why).
bool RefusedUnread(int fd, const struct stat& info, const std::string& path) {
    const auto bytes = static_cast<std::uint64_t>(info.st_size);
    if (bytes <= LargeFileBytes) return false;
    char16_t first = 0;
    const bool read =
        RetryOnInterrupt([&] { return pread(fd, &first, sizeof first, 0); }) == sizeof first;
    if (!FileOrderIsHostOrder) first = static_cast<char16_t>(first << 8 | first >> 8);
    Refusal refusal;
    if (MayReadHiveFile(bytes, read ? &first : nullptr, &refusal)) return false;
    Diagnose(
        "registry: %s: refused, %llu bytes, without reading it whole: %s; the file is left "
        "as it is",
        path.c_str(), static_cast<unsigned long long>(bytes), RefusalText(refusal.reason));
    return true;
}

// Reads the file whole into the document's text, asking for the memory
// first, so that a hive too large for what is left fails this call, not the
// run (the shipped program has no exceptions to catch a failed allocation).
LONG ReadHiveText(int fd, const struct stat& info, const std::string& path, std::size_t* size) {
    Text& text = cache.document.text;
    text = Text();  // given back before the new file is read
    const std::size_t units = static_cast<std::size_t>(info.st_size) / 2 + EditRoom;
    void* room = std::malloc(units * sizeof(char16_t));
    if (room == nullptr) {
        Diagnose("registry: %s: not enough memory to read its %llu bytes", path.c_str(),
                 static_cast<unsigned long long>(info.st_size));
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    std::free(room);
    if (!ReadAll(fd, static_cast<std::size_t>(info.st_size), &text, size, EditRoom)) {
        Diagnose("registry: %s: cannot read: %s", path.c_str(), std::strerror(errno));
        return ERROR_REGISTRY_IO_FAILED;
    }
    return ERROR_SUCCESS;
}

// Leaves the folder's hive, indexed, in the cache; *info is the file's, its
// mode 0 when there is none.
LONG LoadHive(const std::string& directory, struct stat* info) {
    const std::string path = HivePath(directory);
    if (StillTheHiveRead(path, info)) return ERROR_SUCCESS;
    cache.Forget();
    *info = {};
    // Not blocking, so that a FIFO put in its place is refused below, not waited on.
    FileDescriptor fd(
        openat(folder.fd.get(), HiveFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.ok()) {
        if (errno == ELOOP) {
            Diagnose("registry: %s: a symbolic link, which is not followed", path.c_str());
            return ERROR_REGISTRY_IO_FAILED;
        }
        if (errno != ENOENT) {
            Diagnose("registry: %s: cannot open: %s", path.c_str(), std::strerror(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
        Diagnose("registry: %s: not there yet, an empty hive", path.c_str());
        MakeEmptyHive(cache.document);
        return ERROR_SUCCESS;
    }
    if (fstat(fd.get(), info) != 0) info->st_mode = 0;
    if (!IsOwnHiveFile(*info, &path)) return ERROR_REGISTRY_IO_FAILED;
    if (RefusedUnread(fd.get(), *info, path)) return ERROR_REGISTRY_CORRUPT;
    const FileIdentity identity = IdentityOf(*info);
    const timespec readAt = Now();
    std::size_t size = 0;
    const LONG status = ReadHiveText(fd.get(), *info, path, &size);
    if (status != ERROR_SUCCESS) return status;
    HiveDocument& document = cache.document;
    if (!FileOrderIsHostOrder) SwapUnitBytes(document.text);
    Refusal refusal;
    if (!IndexHiveFile(document, size, &refusal)) {
        if (!Diagnosing()) return ERROR_REGISTRY_CORRUPT;  // the line is counted only when asked
        Diagnose("registry: %s: refused at line %u: %s; the file is left as it is", path.c_str(),
                 static_cast<unsigned>(LineOf(document.text, refusal.at)),
                 RefusalText(refusal.reason));
        return ERROR_REGISTRY_CORRUPT;
    }
    Diagnose("registry: %s: read, %zu bytes, %zu keys", path.c_str(), size,
             document.keys.size() - 1);
    cache.Hold(std::move(fd), identity, readAt);
    return ERROR_SUCCESS;
}

// Writes the text over the hive: a crash leaves either the old hive or the new.
bool ReplaceHive(const FolderLock& lock, Text& text, ReplaceFailure* failed) {
    if (!FileOrderIsHostOrder) SwapUnitBytes(text);
    const bool replaced =
        ReplaceFile(lock, HiveFileName, TempFileName, reinterpret_cast<const char*>(text.data()),
                    2 * text.size(), failed);
    if (!FileOrderIsHostOrder) SwapUnitBytes(text);
    return replaced;
}

// Where the registry folder is, or empty, said when it cannot be found.
std::string FindRegistryDirectory() {
    std::string directory = RegistryDirectory();
    if (directory.empty()) {
        Diagnose(
            "registry: no folder for the hive: none of LUMIVARDEN_REGISTRY_DIR, "
            "XDG_STATE_HOME and HOME is set, and the user has no home");
    }
    return directory;
}

}  // namespace

LONG ReadHive(CallOf<LONG(const HiveDocument& hive)> use) {
    const std::string directory = FindRegistryDirectory();
    if (directory.empty()) return ERROR_REGISTRY_IO_FAILED;
    const MutexGuard guard(cacheMutex);
    std::string error;
    if (OpenRegistryFolder(directory, false, &error) < 0) {
        if (errno != ENOENT) {  // a file, another user's folder...
            Diagnose("registry: %s", error.c_str());
            return ERROR_REGISTRY_IO_FAILED;
        }
        Diagnose("registry: %s: not there yet, an empty hive", directory.c_str());
        MakeEmptyHive(cache.document);
        return use(cache.document);
    }
    struct stat info {};
    const LONG status = LoadHive(directory, &info);
    return status != ERROR_SUCCESS ? status : use(cache.document);
}

LONG UpdateHive(HiveChange change) {
    const std::string directory = FindRegistryDirectory();
    if (directory.empty()) return ERROR_REGISTRY_IO_FAILED;
    const MutexGuard guard(cacheMutex);
    // The folder opened for the launch, if its name still leads to it.
    if (folder.fd.ok() && folder.path == directory && !FolderStillThere()) ForgetFolder();
    std::string error;
    const int fd = OpenRegistryFolder(directory, true, &error);
    if (fd < 0) {
        Diagnose("registry: %s", error.c_str());
        return ERROR_REGISTRY_IO_FAILED;
    }
    const std::string path = HivePath(directory);
    const FolderLock lock(fd);
    if (!lock.held()) {
        Diagnose(
            "registry: %s: another writer held its lock for %d ms, or it cannot be taken: "
            "%s; the hive stays as it was",
            path.c_str(), LockWaitMilliseconds, std::strerror(errno));
        return ERROR_REGISTRY_IO_FAILED;
    }
    struct stat info {};
    LONG status = LoadHive(directory, &info);
    if (status != ERROR_SUCCESS) return status;
    // A hive its owner made read-only stays as it is.
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        Diagnose(
            "registry: %s: read-only (mode %03o), so it is not changed: make it writable "
            "(chmod u+w) to let launches change it",
            path.c_str(), static_cast<unsigned>(info.st_mode & 0777));
        return ERROR_ACCESS_DENIED;
    }
    bool changed = false;
    status = change(cache.document, &changed);
    // An edit leaves the document unindexed, and no longer the file's bytes.
    if (!cache.document.indexed) cache.Forget();
    if (status != ERROR_SUCCESS || !changed) return status;
    ReplaceFailure failed;
    if (!ReplaceHive(lock, cache.document.text, &failed)) {
        Diagnose("registry: %s: %s failed: %s%s", path.c_str(), failed.step, std::strerror(errno),
                 failed.replaced ? "; the change may not survive a power cut"
                                 : "; the hive stays as it was");
        return ERROR_REGISTRY_IO_FAILED;
    }
    SayWritten(path, 2 * cache.document.text.size());
    return ERROR_SUCCESS;
}

}  // namespace lumivarden::host
