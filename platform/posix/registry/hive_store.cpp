#include "hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "diagnostics.h"
#include "durable_replace.h"
#include "file_descriptor.h"
#include "folders.h"
#include "locations.h"
#include "mutex_guard.h"
#include "posix_io.h"

namespace lumivarden::host {
namespace {

constexpr const char* HiveFileName = "HKEY_CURRENT_USER.reg";
constexpr const char* TempFileName = "HKEY_CURRENT_USER.reg.tmp";
// A file past this size is checked for its byte-order mark before it is read.
constexpr std::size_t LargeFileBytes = std::size_t{64} * 1024;
// Code units kept free past the file's, so that a launch's edits do not move them.
constexpr std::size_t EditRoom = 2048;

constexpr bool FileOrderIsHostOrder = std::endian::native == std::endian::little;

// The file holds UTF-16LE: a big-endian host swaps each unit's bytes, into the
// host's order after reading and into the file's before writing.
void SwapUnitBytes(Units& text) {
    for (char16_t& c : text) c = static_cast<char16_t>((c >> 8) | (c << 8));
}

// Whether the bytes read from the file at `at` are the text's there.
bool SameBytes(const char* read, const Units& text, std::size_t at, std::size_t size) {
    const char* units = reinterpret_cast<const char*>(text.data());
    if (FileOrderIsHostOrder) return std::memcmp(read, units + at, size) == 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (read[i] != units[(at + i) ^ 1]) return false;
    }
    return true;
}

// Whether the file, of the size fstat gave, holds exactly the text.
// Compared rather than trusted to its size and time, which a same-size
// rewrite within one clock tick keeps. Each read asks for one byte more than
// should be left, so that a file that has not grown ends in the same read.
bool FileHolds(int fd, off_t size, const Units& text) {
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

// What this process keeps between calls, so that a launch opens the registry
// folder once and reads its hive once. `folder` is the folder opened as
// `folderPath`, with its identity then. `directory` is `folderPath` while
// `hive` holds exactly the document's bytes, and empty when no file does;
// `identity` is that file's as it was at `readAt`.
struct Cache {
    std::string folderPath;
    FileDescriptor folder;
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    std::string directory;
    FileDescriptor hive;
    HiveDocument document;
    FileIdentity identity;
    timespec readAt{};
};
pthread_mutex_t cacheMutex = PTHREAD_MUTEX_INITIALIZER;
// Kept to the process's end, which closes its descriptors and frees its
// memory: no calls on the way out.
Cache& cache = *new Cache;

// Forgets the folder and all read through it.
void ForgetFolder() {
    cache.directory.clear();
    cache.hive = FileDescriptor();
    cache.folder = FileDescriptor();
    cache.folderPath.clear();
}

// The registry folder's descriptor, opened once for the process (and made
// first, when asked); -1 with errno set when it cannot be.
int Folder(const std::string& directory, bool make, std::string* error) {
    if (cache.folder.ok() && cache.folderPath == directory) return cache.folder.get();
    ForgetFolder();
    struct stat info {};
    FileDescriptor folder(OpenPrivateFolder(directory, &info, error, make));
    if (!folder.ok()) return -1;
    cache.folder = std::move(folder);
    cache.folderPath = directory;
    cache.folderDevice = info.st_dev;
    cache.folderInode = info.st_ino;
    return cache.folder.get();
}

// Whether the folder's name still leads to the folder opened: a folder
// renamed or replaced since would take a write where no one looks.
bool FolderStillThere() {
    struct stat info {};
    return stat(cache.folderPath.c_str(), &info) == 0 && info.st_dev == cache.folderDevice &&
           info.st_ino == cache.folderInode;
}

// Where the hive just written is, as a diagnostic says it: a folder moved
// between the check before the write and the write took it under its new
// name. Asked only when diagnostics are, as it costs calls.
std::string WhereWritten(const std::string& path) {
    if (!Diagnosing() || FolderStillThere()) return path;
    char now[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(cache.folder.get());
    const ssize_t length = readlink(link.c_str(), now, sizeof now - 1);
    const std::string folder = length > 0 ? std::string(now, static_cast<std::size_t>(length))
                                          : std::string("(where, /proc cannot tell)");
    return HivePath(folder) + " (the folder " + cache.folderPath +
           " was moved there while the hive was written; launches read " + path + ")";
}

// Whether the hive file is the one last read, unchanged: trusted by its
// identity when it last changed well before it was read, else by its bytes,
// read again through the descriptor kept. *info is the file's.
bool StillTheHiveRead(int folder, const std::string& path, struct stat* info) {
    if (cache.directory != cache.folderPath || !cache.hive.ok() ||
        fstatat(folder, HiveFileName, info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info->st_mode) ||
        info->st_uid != EffectiveUser()) {
        return false;
    }
    const FileIdentity identity = IdentityOf(*info);
    if (identity.device != cache.identity.device || identity.inode != cache.identity.inode) {
        return false;
    }
    const bool trusted =
        SameIdentity(identity, cache.identity) && ChangedWellBefore(identity.changed, cache.readAt);
    const timespec comparedAt = Now();
    if (!trusted && !FileHolds(cache.hive.get(), info->st_size, cache.document.text)) return false;
    Diagnose("registry: %s: unchanged since it was read, %s", path.c_str(),
             trusted ? "by its identity and times" : "by its bytes");
    if (!trusted) {
        cache.identity = identity;
        cache.readAt = comparedAt;
    }
    return true;
}

// Leaves the folder's hive, indexed, in the cache; *info is the file's, its
// mode 0 when there is none.
LONG LoadHive(int folder, const std::string& directory, struct stat* info) {
    HiveDocument& document = cache.document;
    const std::string path = HivePath(directory);
    if (StillTheHiveRead(folder, path, info)) {
        if (document.indexed || IndexHive(document)) return ERROR_SUCCESS;
        cache.directory.clear();
        return ERROR_REGISTRY_CORRUPT;
    }
    cache.directory.clear();
    cache.hive = FileDescriptor();
    *info = {};
    // Not blocking, so that a FIFO put in its place is refused below, not waited on.
    FileDescriptor fd(openat(folder, HiveFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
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
        MakeEmptyHive(document);
        return ERROR_SUCCESS;
    }
    if (fstat(fd.get(), info) != 0 || !S_ISREG(info->st_mode)) {
        Diagnose("registry: %s: not a regular file", path.c_str());
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (info->st_uid != EffectiveUser()) {  // another user's hive is not ours to trust or replace
        Diagnose(
            "registry: %s: belongs to user %u, not to you (user %u): remove it, or give it "
            "back with chown",
            path.c_str(), static_cast<unsigned>(info->st_uid),
            static_cast<unsigned>(EffectiveUser()));
        return ERROR_REGISTRY_IO_FAILED;
    }
    if (static_cast<std::uint64_t>(info->st_size) > MaxHiveBytes) {
        Diagnose(
            "registry: %s: refused unread: %llu bytes, over the %llu this store takes; the "
            "file is left as it is",
            path.c_str(), static_cast<unsigned long long>(info->st_size),
            static_cast<unsigned long long>(MaxHiveBytes));
        return ERROR_REGISTRY_CORRUPT;
    }
    cache.identity = IdentityOf(*info);
    cache.readAt = Now();
    Units().swap(document.text);  // given back before the new file is read
    std::size_t size = 0;
    // A large file is read whole only once its first unit is the byte-order
    // mark; else that unit alone is refused below.
    char16_t first = 0;
    if (info->st_size > static_cast<off_t>(LargeFileBytes) &&
        (pread(fd.get(), &first, sizeof first, 0) != sizeof first ||
         first != (FileOrderIsHostOrder ? 0xFEFF : 0xFFFE))) {
        document.text.assign(1, first);
        size = sizeof first;
    } else {
        // Memory for the file is asked for first, so that a hive too large for
        // what is left fails this call, not the run.
        const std::size_t units = static_cast<std::size_t>(info->st_size) / 2 + EditRoom;
        void* room = std::malloc(units * sizeof(char16_t));
        if (room == nullptr) {
            Diagnose("registry: %s: not enough memory to read its %llu bytes", path.c_str(),
                     static_cast<unsigned long long>(info->st_size));
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        std::free(room);
        document.text.reserve(units);
        if (!ReadAll(fd.get(), static_cast<std::size_t>(info->st_size), &document.text, &size)) {
            Diagnose("registry: %s: cannot read: %s", path.c_str(), std::strerror(errno));
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
    if (!FileOrderIsHostOrder) SwapUnitBytes(document.text);
    Refusal refusal;
    if (size % 2 != 0)
        refusal.reason = "an odd number of bytes: not UTF-16 (is it UTF-8 or 8-bit text?)";
    if (size % 2 != 0 || !IndexHive(document, &refusal)) {
        if (!Diagnosing()) return ERROR_REGISTRY_CORRUPT;  // the line is counted only when asked
        Diagnose("registry: %s: refused at line %u: %s; the file is left as it is", path.c_str(),
                 static_cast<unsigned>(LineOf(document.text, refusal.at)), refusal.reason);
        return ERROR_REGISTRY_CORRUPT;
    }
    Diagnose("registry: %s: read, %zu bytes, %zu keys", path.c_str(), size,
             document.keys.size() - 1);
    cache.directory = directory;
    cache.hive = std::move(fd);
    return ERROR_SUCCESS;
}

// Writes the text over the hive: a crash leaves either the old hive or the new.
bool ReplaceHive(int folder, Units& text, ReplaceFailure* failed) {
    if (!FileOrderIsHostOrder) SwapUnitBytes(text);
    const bool replaced =
        ReplaceFile(folder, HiveFileName, TempFileName, reinterpret_cast<const char*>(text.data()),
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

LONG ReadHive(const std::function<LONG(const HiveDocument& hive)>& read) {
    const std::string directory = FindRegistryDirectory();
    if (directory.empty()) return ERROR_REGISTRY_IO_FAILED;
    const MutexGuard guard(cacheMutex);
    std::string error;
    const int folder = Folder(directory, false, &error);
    if (folder < 0) {
        if (errno != ENOENT) {  // a file, another user's folder...
            Diagnose("registry: %s", error.c_str());
            return ERROR_REGISTRY_IO_FAILED;
        }
        Diagnose("registry: %s: not there yet, an empty hive", directory.c_str());
        MakeEmptyHive(cache.document);
        return read(cache.document);
    }
    struct stat info {};
    const LONG status = LoadHive(folder, directory, &info);
    return status != ERROR_SUCCESS ? status : read(cache.document);
}

LONG UpdateHive(const HiveChange& change) {
    const std::string directory = FindRegistryDirectory();
    if (directory.empty()) return ERROR_REGISTRY_IO_FAILED;
    const MutexGuard guard(cacheMutex);
    // The folder opened for the launch, if its name still leads to it.
    if (cache.folder.ok() && cache.folderPath == directory && !FolderStillThere()) ForgetFolder();
    std::string error;
    const int folder = Folder(directory, true, &error);
    if (folder < 0) {
        Diagnose("registry: %s", error.c_str());
        return ERROR_REGISTRY_IO_FAILED;
    }
    const std::string path = HivePath(directory);
    const FolderLock lock(folder);
    if (!lock.held()) {
        Diagnose(
            "registry: %s: another writer held its lock for %d ms, or it cannot be taken: "
            "%s; the hive stays as it was",
            path.c_str(), LockWaitMilliseconds, std::strerror(errno));
        return ERROR_REGISTRY_IO_FAILED;
    }
    struct stat info {};
    LONG status = LoadHive(folder, directory, &info);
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
    ReplaceFailure failed;
    if (status == ERROR_SUCCESS && changed && !ReplaceHive(folder, cache.document.text, &failed)) {
        Diagnose("registry: %s: %s failed: %s%s", path.c_str(), failed.step, std::strerror(errno),
                 failed.replaced ? "; the change may not survive a power cut"
                                 : "; the hive stays as it was");
        status = ERROR_REGISTRY_IO_FAILED;
    } else if (status == ERROR_SUCCESS && changed) {
        Diagnose("registry: %s: written, %zu bytes", WhereWritten(path).c_str(),
                 2 * cache.document.text.size());
    }
    // An edit unindexes the document: the file holds its bytes only once
    // written, and is then a new file, opened again when next compared.
    if (status == ERROR_SUCCESS && changed) {
        cache.directory = directory;
        cache.hive = FileDescriptor();
        cache.identity = FileIdentity{};
    } else if (!cache.document.indexed) {
        cache.directory.clear();
    }
    return status;
}

}  // namespace lumivarden::host
