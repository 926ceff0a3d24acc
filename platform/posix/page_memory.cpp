#include "page_memory.h"

#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace lumivarden::host {
namespace {

constexpr std::size_t SmallPage = 4096;
constexpr std::size_t HugePage = std::size_t{2} << 20;
// Below this, memory comes from malloc, page by page as it is touched.
constexpr std::size_t MappedFrom = std::size_t{128} << 10;
// Above this, huge pages: a whole one is taken however little of it is used,
// and from here on that keeps memory within twice what is asked for.
constexpr std::size_t HugeAbove = HugePageMemoryFrom - 1;
// Files from this size on are copied by the kernel rather than read.
constexpr std::size_t CopiedFrom = std::size_t{32} << 10;

std::size_t RoundUp(std::size_t size, std::size_t step) {
    return (size + step - 1) / step * step;
}

// A mapping of `size` bytes (a multiple of `alignment`) that starts on a
// multiple of `alignment`, its pages put in place.
void* Map(std::size_t size, std::size_t alignment) {
    const std::size_t extra = alignment > SmallPage ? alignment : 0;
    void* mapped =
        mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(mapped);
    char* aligned = start;
    if (extra != 0) {
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
        aligned += RoundUp(address, alignment) - address;
        if (aligned != start) munmap(start, static_cast<std::size_t>(aligned - start));
        char* end = aligned + size;
        munmap(end, static_cast<std::size_t>(start + size + extra - end));
        madvise(aligned, size, MADV_HUGEPAGE);  // where the kernel allows
    }
#ifdef MADV_POPULATE_WRITE
    madvise(aligned, size, MADV_POPULATE_WRITE);  // older kernels: faulted in as used
#endif
    return aligned;
}

}  // namespace

std::size_t PageMemorySize(std::size_t size) {
    if (size < MappedFrom) return size;
    return size <= HugeAbove ? RoundUp(size, SmallPage) : RoundUp(size, HugePage);
}

void* AllocatePageMemory(std::size_t size, bool zeroed) {
    if (size < MappedFrom) {
        return zeroed ? std::calloc(size != 0 ? size : 1, 1) : std::malloc(size != 0 ? size : 1);
    }
    return Map(PageMemorySize(size), size <= HugeAbove ? SmallPage : HugePage);
}

void FreePageMemory(void* data, std::size_t size) {
    if (data == nullptr) return;
    if (size < MappedFrom) {
        std::free(data);
    } else {
        munmap(data, PageMemorySize(size));
    }
}

void* CopyFileToPageMemory(int fd, std::size_t limit, std::size_t size, std::size_t* taken,
                           std::size_t* copied) {
    // A small file is read faster than the copy is set up.
    if (limit < CopiedFrom) return nullptr;
    // Mapped whole, so that it is freed as mapped memory; pages not touched cost nothing.
    const std::size_t length = PageMemorySize(std::max({size, limit, MappedFrom}));
    if (length > HugeAbove) return nullptr;
    const int copy = memfd_create("hive", MFD_CLOEXEC);
    if (copy < 0) return nullptr;
    void* mapped = nullptr;
    std::size_t done = 0;
    off_t from = 0;
    if (ftruncate(copy, static_cast<off_t>(length)) == 0) {
        for (;;) {
            const ssize_t got = sendfile(copy, fd, &from, limit - done);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            done += static_cast<std::size_t>(got);
            if (got == 0 || done == limit) {
                mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, copy, 0);
                break;
            }
        }
    }
    close(copy);  // the mapping keeps the copy
    if (mapped == nullptr || mapped == MAP_FAILED) return nullptr;
    *taken = length;
    *copied = done;
    return mapped;
}

}  // namespace lumivarden::host
