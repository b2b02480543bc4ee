// Public fields that a component chooses to show in reports (the headless run report, the
// developer overlay). A component overrides Component::reportFields and writes each field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace vl {

using FieldValue = std::variant<bool, std::int64_t, double, std::string, Vec3, Quat, Color,
                                std::vector<std::string>>;

// Report code calls the field() overloads; a concrete writer overrides only write(), which
// receives one of the FieldValue alternatives. Each overload picks its alternative by type, so int
// and both 64-bit integers arrive as std::int64_t and float arrives as double.
class FieldWriter {
public:
    virtual ~FieldWriter() = default;
    virtual void write(std::string_view name, FieldValue value) = 0;

    void field(std::string_view name, bool v) { write(name, v); }
    void field(std::string_view name, int v) { write(name, static_cast<std::int64_t>(v)); }
    void field(std::string_view name, std::int64_t v) { write(name, v); }
    // FieldValue has no unsigned alternative, so the number keeps its value only up to 2^63 - 1.
    void field(std::string_view name, std::uint64_t v) {
        write(name, static_cast<std::int64_t>(v));
    }
    void field(std::string_view name, float v) { write(name, static_cast<double>(v)); }
    void field(std::string_view name, double v) { write(name, v); }
    void field(std::string_view name, std::string_view v) { write(name, std::string(v)); }
    // Without this overload a string literal would choose the bool one, since pointer to bool is a
    // built-in conversion and string_view a user-defined one. v must not be null.
    void field(std::string_view name, const char* v) { write(name, std::string(v)); }
    void field(std::string_view name, const std::string& v) { write(name, v); }
    void field(std::string_view name, const Vec3& v) { write(name, v); }
    void field(std::string_view name, const Quat& v) { write(name, v); }
    void field(std::string_view name, const Color& v) { write(name, v); }
    void field(std::string_view name, std::vector<std::string> v) { write(name, std::move(v)); }
};

}  // namespace vl
