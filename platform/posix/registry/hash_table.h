// The one hash table of the registry: open addressing over entries held
// elsewhere, each slot holding an entry's number and hash, so that a probe
// passes other entries by their hashes alone. Kept at most half full, so a
// probe passes a few slots whatever the size.
#ifndef LUMIVARDEN_POSIX_REGISTRY_HASH_TABLE_H
#define LUMIVARDEN_POSIX_REGISTRY_HASH_TABLE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "registry_types.h"

namespace lumivarden::host {

class HashTable {
  public:
    HashTable() = default;
    // Copied whole, as a document is where one is compared before and after an edit.
    HashTable(const HashTable& other)
        : slots_(other.size_ != 0 ? new Slot[other.size_] : nullptr), size_(other.size_) {
        std::copy_n(other.slots_.get(), size_, slots_.get());
    }
    HashTable& operator=(const HashTable& other) {
        HashTable copy(other);
        swap(copy);
        return *this;
    }
    HashTable(HashTable&&) noexcept = default;
    HashTable& operator=(HashTable&&) noexcept = default;
    ~HashTable() = default;

    // The number of the entry of this hash that `matches(number)` accepts, or NoEntry.
    template <class Matches>
    std::uint32_t Find(std::uint32_t hash, Matches matches) const {
        if (size_ == 0) return NoEntry;
        return slots_[Probe(hash, matches)].number - 1;  // 0 - 1 for a free slot
    }

    // As Find, but when none matches, `number` is added and returned. Room
    // for it must have been made.
    template <class Matches>
    std::uint32_t FindOrAdd(std::uint32_t hash, std::uint32_t number, Matches matches) {
        Slot& slot = slots_[Probe(hash, matches)];
        if (slot.number == 0) slot = Slot{number + 1, hash};
        return slot.number - 1;
    }

    // Room for one more entry than the `count` that `entries` (numbered 0 on,
    // each with its `hash`) holds. When it would be over half full it is
    // rebuilt twice as large, the old table given back first, from the
    // entries in order: a step to the next entry is cheaper than finding each.
    template <class Entries>
    void MakeRoom(std::uint32_t count, const Entries& entries) {
        if (2 * (std::size_t{count} + 1) <= size_) return;
        const std::size_t size = size_ == 0 ? 16 : 2 * size_;
        slots_.reset();
        slots_.reset(new Slot[size]());  // zeroed: all free
        size_ = size;
        std::uint32_t number = 0;
        for (const auto& entry : entries) {
            std::size_t at = entry.hash & (size - 1);
            while (slots_[at].number != 0) at = (at + 1) & (size - 1);
            slots_[at] = Slot{++number, entry.hash};
        }
    }

    void swap(HashTable& other) {
        slots_.swap(other.slots_);
        std::swap(size_, other.size_);
    }

  private:
    // Plain, so that a new table is zeroed by plain stores, not built slot by slot.
    struct Slot {
        std::uint32_t number;  // the entry's number plus one; 0 for a free slot
        std::uint32_t hash;
    };

    // The slot of the entry that matches, else the free slot where it would go.
    template <class Matches>
    std::size_t Probe(std::uint32_t hash, Matches matches) const {
        const std::size_t mask = size_ - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const Slot slot = slots_[at];
            if (slot.number == 0 || (slot.hash == hash && matches(slot.number - 1))) return at;
        }
    }

    std::unique_ptr<Slot[]> slots_;
    std::size_t size_ = 0;
};

}  // namespace lumivarden::host

#endif
