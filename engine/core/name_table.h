// Interned names: delayed calls and timed routines are scheduled, cancelled and asked for by
// name many times a second, so the scene keeps each name once and its timers hold a small id.
// Looking a name up allocates nothing, and neither does interning one: the table is made with
// room for kReservedNames names and kReservedChars characters, which a level's components
// never use up (past that it grows, on the heap). So the first "StopDodge" or "DestroyGO" of
// a level, scheduled in the middle of a fight, costs no allocation either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vl {

class NameTable {
  public:
    using Id = std::uint32_t;
    // The empty name.
    static constexpr Id kNone = 0;
    // What find() answers for a name never interned: no timer carries it.
    static constexpr Id kUnknown = 0xFFFFFFFFu;
    // The room made up front.
    static constexpr std::size_t kReservedNames = 1024;
    static constexpr std::size_t kReservedChars = 16 * 1024;

    NameTable();

    // The id of name, added on first sight.
    Id intern(std::string_view name);
    // The id of name, or kUnknown when it was never interned.
    Id find(std::string_view name) const;
    // The text of an id; it stays valid as long as the table.
    std::string_view text(Id id) const;
    std::size_t size() const { return texts_.size(); }

  private:
    // The slot of name in slots_: where its id is, or the empty slot where it would go.
    std::size_t slotOf(std::string_view name, std::size_t hash) const;
    void grow();
    // A lasting copy of name's characters.
    std::string_view store(std::string_view name);

    std::vector<std::string_view> texts_;  // by id
    std::vector<std::size_t> hashes_;      // by id
    std::vector<Id> slots_;                // open addressing; kNone marks an empty slot
    // Blocks of characters that never move, so the views in texts_ stay good.
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t blockUsed_ = 0;
    std::size_t blockSize_ = 0;
};

}  // namespace vl
