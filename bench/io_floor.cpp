// The floor under a launch on a hive: the file work that any store keeping
// the hive's promises must do, and nothing else. It reads the whole hive into
// ordinary memory, writes it to a fresh file, flushes that file, renames it
// over the hive and flushes the folder. The folder comes from
// LUMIVARDEN_REGISTRY_DIR. Not a test: the bench times it beside each launch.
//
//   lumivarden-io-floor [COMPARISONS]
//
// With COMPARISONS, it first compares the file that many times with what it
// read, through a 64 KiB buffer, as each of a launch's later registry calls
// compares it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    const char* folder = std::getenv("LUMIVARDEN_REGISTRY_DIR");
    if (folder == nullptr) return 2;
    const int comparisons = argc > 1 ? std::atoi(argv[1]) : 0;
    const std::string hive = std::string(folder) + "/HKEY_CURRENT_USER.reg";
    const std::string temp = hive + ".tmp";

    const int in = open(hive.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (in < 0 || fstat(in, &info) != 0) return 1;
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = read(in, bytes.data() + done, bytes.size() - done);
        if (got <= 0) return 1;
        done += static_cast<std::size_t>(got);
    }
    char chunk[64 * 1024];
    for (int each = 0; each < comparisons; ++each) {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t got = pread(in, chunk, sizeof chunk, static_cast<off_t>(done));
            if (got <= 0 ||
                std::memcmp(chunk, bytes.data() + done, static_cast<std::size_t>(got)) != 0) {
                return 1;
            }
            done += static_cast<std::size_t>(got);
        }
    }
    close(in);

    const int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return 1;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = write(out, bytes.data() + done, bytes.size() - done);
        if (put <= 0) return 1;
        done += static_cast<std::size_t>(put);
    }
    if (fsync(out) != 0 || close(out) != 0 || rename(temp.c_str(), hive.c_str()) != 0) return 1;
    const int directory = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return directory >= 0 && fsync(directory) == 0 ? 0 : 1;
}
