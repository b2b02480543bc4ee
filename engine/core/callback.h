// A parameterless callable kept in place: the captured state of a lambda (or a std::function)
// lives inside the Callback, so scheduling one never allocates. Delayed calls and next-frame
// calls take their callbacks as this type.
//
//   Callback done = [this] { FinishDelay(); };   // fits: one pointer
//   done();
//
// Up to kBytes of captured state fit; a larger capture does not compile (capture a pointer or
// a reference to the state instead). A Callback can be moved, not copied. An empty
// std::function gives an empty Callback.
#pragma once

#include <cstddef>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace vl {

class Callback {
  public:
    static constexpr std::size_t kBytes = 48;

    Callback() noexcept = default;
    Callback(std::nullptr_t) noexcept {}

    template <class F, class T = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<T, Callback> && std::is_invocable_v<T&>>>
    Callback(F&& f) {  // NOLINT: implicit, like std::function
        static_assert(sizeof(T) <= kBytes,
                      "the callback captures too much to be kept in place: capture a pointer "
                      "or a reference to the state instead");
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned callback");
        static_assert(std::is_nothrow_move_constructible_v<T>,
                      "a callback must move without throwing");
        if constexpr (std::is_same_v<T, std::function<void()>>) {
            if (!f) return;
        }
        ::new (static_cast<void*>(storage_)) T(std::forward<F>(f));
        ops_ = &kOps<T>;
    }

    Callback(Callback&& o) noexcept { take(o); }
    Callback& operator=(Callback&& o) noexcept {
        if (this != &o) {
            reset();
            take(o);
        }
        return *this;
    }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;
    ~Callback() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }
    // Calls it; an empty Callback does nothing.
    void operator()() {
        if (ops_) ops_->call(storage_);
    }
    void reset() noexcept {
        if (ops_) {
            ops_->destroy(storage_);
            ops_ = nullptr;
        }
    }

  private:
    struct Ops {
        void (*call)(void*);
        void (*move)(void* to, void* from) noexcept;  // moves, then destroys from
        void (*destroy)(void*) noexcept;
    };
    template <class T>
    static constexpr Ops kOps{
        [](void* p) { (*static_cast<T*>(p))(); },
        [](void* to, void* from) noexcept {
            ::new (to) T(std::move(*static_cast<T*>(from)));
            static_cast<T*>(from)->~T();
        },
        [](void* p) noexcept { static_cast<T*>(p)->~T(); },
    };

    void take(Callback& o) noexcept {
        if (!o.ops_) return;
        o.ops_->move(storage_, o.storage_);
        ops_ = std::exchange(o.ops_, nullptr);
    }

    alignas(std::max_align_t) unsigned char storage_[kBytes];
    const Ops* ops_ = nullptr;
};

}  // namespace vl
