// Small value types of the interface: screen boxes, text alignment, and the callback lists
// that buttons, sliders, toggles, dropdowns and input fields call.
//
// Interface coordinates are pixels of the screen with the origin at the bottom left and y
// upwards, the same space the input layer gives pointers in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/vec.h"

namespace vl {

// The interface's component kinds (Component::kindBits), so that a layout pass finds them in an
// object's components without a type test of each.
inline constexpr std::uint16_t kUiKindCanvas = 1, kUiKindRect = 2, kUiKindGroup = 4,
                              kUiKindElement = 8, kUiKindScrollView = 16;

// An axis-aligned box: min is the bottom-left corner, max the top-right one.
struct Box2 {
    Vec2 min, max;

    constexpr Box2() = default;
    constexpr Box2(Vec2 min_, Vec2 max_) : min(min_), max(max_) {}
    static constexpr Box2 fromCorners(Vec2 a, Vec2 b) {
        return {{a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y},
                {a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y}};
    }

    constexpr float width() const { return max.x - min.x; }
    constexpr float height() const { return max.y - min.y; }
    constexpr Vec2 size() const { return {width(), height()}; }
    constexpr Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
    constexpr bool empty() const { return !(max.x > min.x) || !(max.y > min.y); }
    // Edges count as inside.
    constexpr bool contains(Vec2 p) const {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y;
    }
    constexpr Box2 intersect(const Box2& o) const {
        Box2 r{{min.x > o.min.x ? min.x : o.min.x, min.y > o.min.y ? min.y : o.min.y},
               {max.x < o.max.x ? max.x : o.max.x, max.y < o.max.y ? max.y : o.max.y}};
        if (r.max.x < r.min.x) r.max.x = r.min.x;
        if (r.max.y < r.min.y) r.max.y = r.min.y;
        return r;
    }
    constexpr bool operator==(const Box2& o) const { return min == o.min && max == o.max; }
};

enum class TextAlign : std::uint8_t {
    TopLeft,
    Top,
    TopRight,
    Left,
    Center,
    Right,
    BottomLeft,
    Bottom,
    BottomRight,
};

// Horizontal part: -1 left, 0 centre, 1 right; vertical part: 1 top, 0 middle, -1 bottom.
constexpr int horizontalOf(TextAlign a) {
    return static_cast<int>(a) % 3 - 1;
}
constexpr int verticalOf(TextAlign a) {
    return 1 - static_cast<int>(a) / 3;
}

// Component-wise product (tints).
constexpr Color multiply(Color a, Color b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

namespace detail {
inline OperationArg toOperationArg() {
    return {};
}
inline OperationArg toOperationArg(float v) {
    return v;
}
inline OperationArg toOperationArg(int v) {
    return v;
}
inline OperationArg toOperationArg(bool v) {
    return v ? 1 : 0;
}
inline OperationArg toOperationArg(const std::string& v) {
    return v;
}
}  // namespace detail

// An ordered list of callbacks. A callback may add or remove callbacks (of this list too)
// while the list runs: added ones wait for the next call, removed ones are skipped.
template <class... Args>
class UiCallbacks {
  public:
    using Fn = std::function<void(Args...)>;

    // Returns an id for remove().
    int add(Fn fn) {
        entries_.push_back({nextId_, std::move(fn)});
        return nextId_++;
    }
    // Calls the named operation of a component (scene data binds controls this way), with
    // the control's new value as its argument (a bool as 0 or 1). Skipped once the
    // component is destroyed.
    int addOperation(Component& target, std::string operation) {
        Ref<Component> ref(target);
        return add([ref, op = std::move(operation)](Args... args) {
            if (Component* c = ref.get()) c->callOperation(op, detail::toOperationArg(args...));
        });
    }
    void remove(int id) {
        for (auto& e : entries_)
            if (e.id == id) e.fn = nullptr;
        if (depth_ == 0) compact();
    }
    void clear() {
        for (auto& e : entries_) e.fn = nullptr;
        if (depth_ == 0) compact();
    }
    std::size_t size() const {
        std::size_t n = 0;
        for (const auto& e : entries_) n += e.fn ? 1 : 0;
        return n;
    }
    bool empty() const { return size() == 0; }

    void invoke(const Args&... args) {
        ++depth_;
        const std::size_t n = entries_.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Copy: the callback may remove itself.
            if (!entries_[i].fn) continue;
            Fn fn = entries_[i].fn;
            fn(args...);
        }
        if (--depth_ == 0) compact();
    }

  private:
    struct Entry {
        int id;
        Fn fn;
    };
    void compact() {
        std::erase_if(entries_, [](const Entry& e) { return !e.fn; });
    }
    std::vector<Entry> entries_;
    int nextId_ = 1;
    int depth_ = 0;
};

}  // namespace vl
