/*
 * Passes each log line to the live captures and then to the sink, or to stderr when none is set.
 * Captures, sink and minimum level are shared state, and one lock guards both their use in write
 * and their changes. The sink runs while that lock is held; as the lock is recursive, a sink can
 * log from the same thread without deadlock.
 */
#include "engine/base/log.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace vl::log {
namespace {
// Never destroyed: a worker thread (the sound bank's) may still write a line while the
// program exits. One lock for every line, so lines from two threads never mix.
std::recursive_mutex& lock() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
Sink& sink() {
    static auto* s = new Sink;
    return *s;
}
Level& minimum() {
    static Level l = Level::Info;
    return l;
}
std::vector<std::string*>& captures() {
    static auto* c = new std::vector<std::string*>;
    return *c;
}
const char* prefix(Level level) {
    switch (level) {
        case Level::Info: return "";
        case Level::Warning: return "warning: ";
        case Level::Error: return "error: ";
    }
    return "";
}
}  // namespace

void write(Level level, std::string_view message) {
    std::lock_guard guard(lock());
    for (std::string* c : captures()) {
        c->append(prefix(level));
        c->append(message);
        c->push_back('\n');
    }
    // Comes after the captures, which therefore also get lines below the minimum. The comparison
    // relies on Level being declared in rising order.
    if (level < minimum()) return;
    if (sink()) {
        sink()(level, message);
        return;
    }
    // The length is passed along because a string_view need not end in a zero.
    std::fprintf(stderr, "%s%.*s\n", prefix(level), static_cast<int>(message.size()),
                 message.data());
}

void info(std::string_view message) { write(Level::Info, message); }
void warning(std::string_view message) { write(Level::Warning, message); }
void error(std::string_view message) { write(Level::Error, message); }
void setSink(Sink s) {
    std::lock_guard guard(lock());
    sink() = std::move(s);
}
void setMinimumLevel(Level level) {
    std::lock_guard guard(lock());
    minimum() = level;
}

Capture::Capture() {
    std::lock_guard guard(lock());
    captures().push_back(&text_);
}
Capture::~Capture() {
    std::lock_guard guard(lock());
    auto& c = captures();
    // Searched by address, so captures may end in any order.
    for (auto it = c.begin(); it != c.end(); ++it)
        if (*it == &text_) {
            c.erase(it);
            break;
        }
}

}  // namespace vl::log
