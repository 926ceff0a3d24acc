// Memory for a large hive's index, taken in one block of page memory (huge
// pages where the kernel allows) from which the index's arrays are cut: cheaper
// than the thousands of small pages they would otherwise touch one by one.
// What does not fit comes from the usual allocators.
#ifndef LUMIVARDEN_POSIX_INDEX_ARENA_H
#define LUMIVARDEN_POSIX_INDEX_ARENA_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "page_memory.h"

namespace lumivarden::host {

class IndexArena {
  public:
    IndexArena() = default;
    ~IndexArena() { FreePageMemory(block_, size_); }
    IndexArena(const IndexArena&) = delete;
    IndexArena& operator=(const IndexArena&) = delete;

    // A new block of at least `size` bytes in place of the old one, whose
    // pieces must all have been given back. False, leaving no block, when
    // memory runs out; the arrays then come from the usual allocators.
    bool Reset(std::size_t size) {
        FreePageMemory(block_, size_);
        block_ = static_cast<char*>(AllocatePageMemory(size, true));
        size_ = block_ != nullptr ? size : 0;
        used_ = 0;
        return block_ != nullptr;
    }

    // A piece of the block, zeroed: a piece is never cut twice. Null when
    // the block has no room left.
    void* Cut(std::size_t size, std::size_t alignment) {
        const std::size_t at = (used_ + alignment - 1) / alignment * alignment;
        if (block_ == nullptr || at > size_ || size > size_ - at) return nullptr;
        used_ = at + size;
        return block_ + at;
    }

    bool Holds(const void* data) const {
        const auto* at = static_cast<const char*>(data);
        return block_ != nullptr && at >= block_ && at < block_ + size_;
    }

  private:
    char* block_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;
};

// For the index's vectors: pieces of the arena while it has room.
template <class T>
class ArenaAllocator {
  public:
    using value_type = T;

    explicit ArenaAllocator(IndexArena* arena) : arena_(arena) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}

    T* allocate(std::size_t count) {
        if (void* piece = arena_->Cut(count * sizeof(T), alignof(T))) return static_cast<T*>(piece);
        return static_cast<T*>(::operator new(count * sizeof(T)));
    }
    void deallocate(T* data, std::size_t) {
        if (!arena_->Holds(data)) ::operator delete(data);
    }

    IndexArena* arena() const { return arena_; }
    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const {
        return arena_ == other.arena();
    }
    template <class U>
    bool operator!=(const ArenaAllocator<U>& other) const {
        return arena_ != other.arena();
    }

  private:
    IndexArena* arena_;
};

}  // namespace lumivarden::host

#endif
