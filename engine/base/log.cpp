#include "engine/base/log.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace vl::log {
namespace {
Sink& sink() {
    static Sink s;
    return s;
}
Level& minimum() {
    static Level l = Level::Info;
    return l;
}
std::vector<std::string*>& captures() {
    static std::vector<std::string*> c;
    return c;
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
    for (std::string* c : captures()) {
        c->append(prefix(level));
        c->append(message);
        c->push_back('\n');
    }
    if (level < minimum()) return;
    if (sink()) {
        sink()(level, message);
        return;
    }
    std::fprintf(stderr, "%s%.*s\n", prefix(level), static_cast<int>(message.size()),
                 message.data());
}

void info(std::string_view message) { write(Level::Info, message); }
void warning(std::string_view message) { write(Level::Warning, message); }
void error(std::string_view message) { write(Level::Error, message); }
void setSink(Sink s) { sink() = std::move(s); }
void setMinimumLevel(Level level) { minimum() = level; }

Capture::Capture() { captures().push_back(&text_); }
Capture::~Capture() {
    auto& c = captures();
    for (auto it = c.begin(); it != c.end(); ++it)
        if (*it == &text_) {
            c.erase(it);
            break;
        }
}

}  // namespace vl::log
