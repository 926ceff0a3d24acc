// What a launch's work on the hive file costs without any parsing: the file
// read as the store reads it, compared three times byte for byte (as each
// later registry call of a launch compares it), then written whole to a fresh
// file, flushed and renamed over the hive. The registry folder comes from
// LUMIVARDEN_REGISTRY_DIR. A floor under what any store that keeps these
// rules can reach on a machine; not a test.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_buffer.h"
#include "page_memory.h"

namespace {

using lumivarden::host::AllocatePageMemory;
using lumivarden::host::ByteBuffer;
using lumivarden::host::HugePageMemoryFrom;

bool SameAsFile(int fd, const ByteBuffer& bytes, char* chunk, std::size_t chunkSize) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = pread(fd, chunk, chunkSize, static_cast<off_t>(done));
        if (got <= 0 || std::memcmp(chunk, bytes.data() + done, static_cast<std::size_t>(got)) != 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

int main() {
    const char* folder = std::getenv("LUMIVARDEN_REGISTRY_DIR");
    if (folder == nullptr) return 2;
    const std::string hive = std::string(folder) + "/HKEY_CURRENT_USER.reg";
    const std::string temp = hive + ".tmp";
    const int fd = open(hive.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return 1;
    ByteBuffer bytes;
    if (!bytes.ReadFile(fd, static_cast<std::size_t>(info.st_size), std::size_t{16} << 10))
        return 1;

    // A large file through 1 MiB in huge pages, a small one through the stack.
    char stackChunk[64 * 1024];
    char* chunk = stackChunk;
    std::size_t chunkSize = sizeof stackChunk;
    if (bytes.size() >= HugePageMemoryFrom) {
        chunk = static_cast<char*>(AllocatePageMemory(HugePageMemoryFrom, false));
        chunkSize = std::size_t{1} << 20;
        if (chunk == nullptr) return 1;
    }
    for (int call = 0; call < 3; ++call) {
        if (!SameAsFile(fd, bytes, chunk, chunkSize)) return 1;
    }
    close(fd);

    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return 1;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(out, bytes.data() + done, bytes.size() - done);
        if (put <= 0) return 1;
        done += static_cast<std::size_t>(put);
    }
    if (fsync(out) != 0 || close(out) != 0 || rename(temp.c_str(), hive.c_str()) != 0) return 1;
    return 0;
}
