// Timed routines: C++20 coroutines that a component starts and the engine resumes.
//
//   vl::Routine Levelmanager::countDown() {
//       co_await vl::waitSeconds(4.0f);   // scaled game time
//       co_await vl::nextFrame();         // one rendered frame
//       ...
//   }
//   startRoutine(countDown());
//
// A routine runs at once up to its first wait. The engine resumes due routines each frame
// after the per-frame callbacks. A routine ends when its body returns, when it is stopped,
// when its component is destroyed or when its scene object becomes inactive.
//
// Routine frames come from a pool of the thread that starts them (sizes rounded up to 64
// bytes, up to 2 KB): starting a routine of a size that ran before allocates nothing. Each
// scene fills the pool of its thread up front (reserveFrames), so neither does the first
// routine of a new size in the middle of a level.
#pragma once

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <utility>

namespace vl {

namespace routine_detail {
void* allocateFrame(std::size_t bytes);
void freeFrame(void* frame, std::size_t bytes) noexcept;
// Tops the calling thread's pool up to a few free frames of every size; the first call on a
// thread allocates them (about 120 KB), later ones find them there.
void reserveFrames();
}  // namespace routine_detail

enum class WaitKind : std::uint8_t { None, Frame, Seconds, RealSeconds, FixedStep };

class Routine {
public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        float seconds = 0.0f;

        static void* operator new(std::size_t bytes) {
            return routine_detail::allocateFrame(bytes);
        }
        static void operator delete(void* frame, std::size_t bytes) noexcept {
            routine_detail::freeFrame(frame, bytes);
        }

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    bool valid() const { return static_cast<bool>(handle_); }
    // Hands the coroutine over to the scheduler.
    Handle release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

struct WaitAwaiter {
    WaitKind kind;
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) noexcept {
        h.promise().wait = kind;
        h.promise().seconds = seconds;
    }
    void await_resume() const noexcept {}
};

// Waits this many seconds of scaled game time (a lowered time scale lengthens the wait).
inline WaitAwaiter waitSeconds(float seconds) { return {WaitKind::Seconds, seconds}; }
// Waits this many seconds of unscaled time.
inline WaitAwaiter waitRealSeconds(float seconds) { return {WaitKind::RealSeconds, seconds}; }
// Waits until the next frame's routine pass.
inline WaitAwaiter nextFrame() { return {WaitKind::Frame, 0.0f}; }
// Waits until after the next fixed physics step.
inline WaitAwaiter nextFixedStep() { return {WaitKind::FixedStep, 0.0f}; }

// Identifies a started routine so that it can be stopped; 0 is "none".
struct RoutineId {
    std::uint64_t value = 0;
    explicit operator bool() const { return value != 0; }
    bool operator==(const RoutineId&) const = default;
};

}  // namespace vl
