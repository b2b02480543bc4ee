/*
 * Turns names into consecutive ids: a hash probe finds a known name, and a new one has its
 * characters copied into a block and its view and hash appended under the next id.
 */
#include "engine/core/name_table.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace vl {

NameTable::NameTable() {
    texts_.reserve(kReservedNames);
    hashes_.reserve(kReservedNames);
    // Entry 0 stands for the empty name, so real ids start at 1 and kNone can mark a free slot.
    texts_.emplace_back();
    hashes_.push_back(0);
    // Kept at most half full.
    slots_.assign(kReservedNames * 2, kNone);
    blocks_.reserve(16);
    blocks_.push_back(std::make_unique<char[]>(kReservedChars));
    blockSize_ = kReservedChars;
}

// The mask needs a power-of-two slot count, and the probe ends because free slots remain.
std::size_t NameTable::slotOf(std::string_view name, std::size_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Id id = slots_[i];
        if (id == kNone || (hashes_[id] == hash && texts_[id] == name)) return i;
    }
}

NameTable::Id NameTable::intern(std::string_view name) {
    if (name.empty()) return kNone;
    const std::size_t hash = std::hash<std::string_view>{}(name);
    std::size_t slot = slotOf(name, hash);
    if (slots_[slot] != kNone) return slots_[slot];
    // The first growth, from 2048 to 4096 slots, comes when texts_ already holds 1024 entries. The
    // slot found before it belongs to the old layout.
    if ((texts_.size() + 1) * 2 > slots_.size()) {
        grow();
        slot = slotOf(name, hash);
    }
    const Id id = static_cast<Id>(texts_.size());
    texts_.push_back(store(name));
    hashes_.push_back(hash);
    slots_[slot] = id;
    return id;
}

NameTable::Id NameTable::find(std::string_view name) const {
    if (name.empty()) return kNone;
    const Id id = slots_[slotOf(name, std::hash<std::string_view>{}(name))];
    return id == kNone ? kUnknown : id;
}

std::string_view NameTable::text(Id id) const {
    return id < texts_.size() ? texts_[id] : std::string_view();
}

void NameTable::grow() {
    std::vector<Id> old(slots_.size() * 2, kNone);
    slots_.swap(old);
    const std::size_t mask = slots_.size() - 1;
    // Stored names are distinct, so rehashing needs no text comparison.
    for (Id id = 1; id < texts_.size(); ++id) {
        std::size_t i = hashes_[id] & mask;
        while (slots_[i] != kNone) i = (i + 1) & mask;
        slots_[i] = id;
    }
}

std::string_view NameTable::store(std::string_view name) {
    if (blockUsed_ + name.size() > blockSize_) {
        // A name longer than kReservedChars gets a block of its own size.
        blockSize_ = std::max(kReservedChars, name.size());
        blocks_.push_back(std::make_unique<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* at = blocks_.back().get() + blockUsed_;
    std::memcpy(at, name.data(), name.size());
    blockUsed_ += name.size();
    return {at, name.size()};
}

}  // namespace vl
