// Diagnostic log lines. They carry nothing a player sees; tests can capture them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vl::log {

enum class Level { Info, Warning, Error };

void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
void write(Level level, std::string_view message);

// Replaces the sink (stderr by default). Pass nullptr to restore the default.
using Sink = std::function<void(Level, std::string_view)>;
void setSink(Sink sink);
// Lines below this level are dropped (default Info).
void setMinimumLevel(Level level);

// Collects every line written while it lives; for tests.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::string& text() const { return text_; }
    bool contains(std::string_view needle) const { return text_.find(needle) != std::string::npos; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace vl::log
