// Memory for the hive's large arrays: from 128 KiB on mapped whole (zeroed) and
// put in place with one system call, from 1.25 MiB on in huge pages where the
// kernel allows; and copies of the hive file below that, mapped.
// Touching thousands of small pages one by one costs more than reading the
// file (in virtual machines above all, where each first touch of a page and
// each TLB miss is dear).
#ifndef LUMIVARDEN_POSIX_PAGE_MEMORY_H
#define LUMIVARDEN_POSIX_PAGE_MEMORY_H

#include <cstddef>

namespace lumivarden::host {

// From this size on, memory comes in huge pages where the kernel allows.
constexpr std::size_t HugePageMemoryFrom = (std::size_t{1280} << 10) + 1;

// The size an allocation of `size` bytes really takes, at least `size`; the
// same again for that size.
std::size_t PageMemorySize(std::size_t size);

// Null when memory runs out. Smaller sizes are zeroed only when asked to be.
void* AllocatePageMemory(std::size_t size, bool zeroed);
void FreePageMemory(void* data, std::size_t size);

// A private copy of a regular file's first bytes, up to `limit` of them, in
// page memory of at least `size` bytes (zeroed past the copy), freed as
// memory of *taken bytes. The kernel copies the file into memory of its own,
// which is mapped here as it is; a page becomes this process's own only when
// it is written, so an edit copies just the pages it changes. Null where the
// size is better served by AllocatePageMemory (huge pages) or the system
// cannot copy so, and for small files (read them instead).
void* CopyFileToPageMemory(int fd, std::size_t limit, std::size_t size, std::size_t* taken,
                           std::size_t* copied);

}  // namespace lumivarden::host

#endif
