// Fuzzes the number text of level files.
//
// Any input: parseFloat and parseInt never crash, agree with the C library on every text
// made only of number characters, and never return a non-finite float. The first four
// bytes, taken as a float: formatFloat writes text that parseFloat reads back as the value
// rounded to 7 significant digits.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/math/number_format.h"

namespace {

void require(bool ok, const char* what, std::string_view detail) {
    if (ok) return;
    std::fprintf(stderr, "number_format_fuzz: %s: \"%.*s\"\n", what,
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::string_view trimmed(std::string_view s) {
    const char* space = " \t\n\r\f\v";
    size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The float nearest to v rounded to 7 significant digits, by the C library (the fuzzer
// runs in the "C" locale).
float roundedTo7Digits(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(v));
    return std::strtof(buf, nullptr);
}

void checkReaders(std::string_view text) {
    float f = 12345.0f;
    bool floatOk = vl::parseFloat(text, f);
    require(!floatOk ? sameBits(f, 12345.0f) : std::isfinite(f), "float reader output", text);

    // Compare with strtof / strtoll on texts made only of characters a number may hold.
    std::string core(trimmed(text));
    if (core.empty() || core.find_first_not_of("0123456789+-.eE") != std::string::npos) {
        int32_t n = 7;
        if (!vl::parseInt(text, n)) require(n == 7, "int reader output", text);
        require(!floatOk, "float reader accepted a non-number", text);
        return;
    }
    char* end = nullptr;
    errno = 0;
    float ref = std::strtof(core.c_str(), &end);
    bool refWhole = end == core.c_str() + core.size();
    bool refOverflow = errno == ERANGE && std::isinf(ref);
    require(floatOk == (refWhole && !refOverflow), "float reader accepts differently", text);
    if (floatOk) require(sameBits(f, ref), "float reader reads a different value", text);

    int32_t n = 7;
    bool intOk = vl::parseInt(text, n);
    errno = 0;
    long long refInt = std::strtoll(core.c_str(), &end, 10);
    bool intWhole = end == core.c_str() + core.size() && errno == 0;
    bool inRange = refInt >= INT32_MIN && refInt <= INT32_MAX;
    require(intOk == (intWhole && inRange), "int reader accepts differently", text);
    require(intOk ? n == refInt : n == 7, "int reader value", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkReaders(std::string_view(reinterpret_cast<const char*>(data), size));

    if (size >= sizeof(float)) {
        float v;
        std::memcpy(&v, data, sizeof v);
        std::string text = vl::formatFloat(v);
        if (std::isfinite(v)) {
            float back = 0;
            require(vl::parseFloat(text, back), "written value does not read", text);
            require(sameBits(back, roundedTo7Digits(v)), "round trip", text);
        } else {
            float back = 0;
            require(!vl::parseFloat(text, back), "non-finite text read as a number", text);
        }
    }
    return 0;
}
