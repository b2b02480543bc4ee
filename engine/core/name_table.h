// Interned names: delayed calls and timed routines are scheduled, cancelled and asked for by
// name many times a second, so the scene keeps each name once and its timers hold a small id.
// Interning a name seen before, and looking one up, allocate nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vl {

class NameTable {
  public:
    using Id = std::uint32_t;
    // The empty name.
    static constexpr Id kNone = 0;
    // What find() answers for a name never interned: no timer carries it.
    static constexpr Id kUnknown = 0xFFFFFFFFu;

    // The id of name, added on first sight.
    Id intern(std::string_view name);
    // The id of name, or kUnknown when it was never interned.
    Id find(std::string_view name) const;
    std::string_view text(Id id) const;
    std::size_t size() const { return texts_.size(); }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, Id, Hash, std::equal_to<>> ids_;
    std::vector<std::string_view> texts_{std::string_view()};  // by id; views of the keys
};

}  // namespace vl
