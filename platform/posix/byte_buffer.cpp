/*
 * Keeps a run of bytes in page memory and grows it by filling a new block, then freeing the old
 * one. Reserve does the growing and Resize calls it; ReadFile can instead take over a block that
 * CopyFileToPageMemory has already filled. Growth moves the bytes, so a pointer from data() must
 * be fetched again after it.
 */
#include "byte_buffer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "page_memory.h"

namespace lumivarden::host {

ByteBuffer::~ByteBuffer() {
    FreePageMemory(data_, capacity_);
}

bool ByteBuffer::Reserve(std::size_t capacity) {
    if (capacity <= capacity_) return true;
    auto* grown = static_cast<char*>(AllocatePageMemory(capacity, false));
    if (grown == nullptr) return false;
    if (size_ != 0) std::memcpy(grown, data_, size_);
    FreePageMemory(data_, capacity_);
    data_ = grown;
    // Recorded as PageMemorySize gives it, since FreePageMemory is later handed this figure.
    capacity_ = PageMemorySize(capacity);
    return true;
}

bool ByteBuffer::Resize(std::size_t size) {
    // An eighth is added to spare copies on later growth: Resize(800) on an empty buffer reserves
    // 900.
    if (size > capacity_ && !Reserve(size + size / 8)) return false;
    size_ = size;
    return true;
}

bool ByteBuffer::Assign(const char* bytes, std::size_t size) {
    if (!Resize(size)) return false;
    if (size != 0) std::memcpy(data_, bytes, size);
    return true;
}

bool ByteBuffer::ReadFile(int fd, std::size_t size, std::size_t room) {
    // Asking for one byte more than the file should hold tells, in the same
    // read, whether it has grown meanwhile; a copy of a grown file is read
    // again below, which follows it to its end.
    std::size_t taken = 0;
    std::size_t copied = 0;
    if (void* copy = CopyFileToPageMemory(fd, size + 1, size + room, &taken, &copied)) {
        // The extra byte did not arrive, so the file had not grown and the block is taken over.
        if (copied <= size) {
            FreePageMemory(data_, capacity_);
            data_ = static_cast<char*>(copy);
            capacity_ = taken;
            size_ = copied;
            return true;
        }
        FreePageMemory(copy, taken);
    }
    if (!Reserve(size + room) || !Resize(size + 1)) return false;
    std::size_t done = 0;
    for (;;) {
        // With size 100 the first read wants 101 bytes; if all arrive, the buffer doubles to 202
        // and reading goes on at offset 101. A short read ends the loop.
        if (done == size_ && !Resize(2 * size_)) return false;
        const std::size_t wanted = size_ - done;
        const ssize_t got = pread(fd, data_ + done, wanted, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        done += static_cast<std::size_t>(got);
        if (static_cast<std::size_t>(got) < wanted) break;
    }
    size_ = done;
    return true;
}

bool ByteBuffer::Replace(std::size_t at, std::size_t length, const char* bytes, std::size_t size) {
    // Taken before Resize changes size_. Replacing 3 bytes at 2 by 5 in a run of 10 moves a tail
    // of 5 from offset 5 to 7.
    const std::size_t tail = size_ - at - length;
    if (!Resize(size_ - length + size)) return false;
    std::memmove(data_ + at + size, data_ + at + length, tail);
    if (size != 0) std::memcpy(data_ + at, bytes, size);
    return true;
}

}  // namespace lumivarden::host
