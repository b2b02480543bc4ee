/*
 * Finds an axis or button by scanning its table in order; the first matching row wins, and its
 * position is the index.
 */
#include "engine/input/input_map.h"

namespace vl {

int axisIndex(std::string_view name) {
    for (size_t i = 0; i < kAxisDefinitions.size(); ++i)
        if (kAxisDefinitions[i].name == name) return static_cast<int>(i);
    return -1;
}

int buttonIndex(std::string_view name) {
    for (size_t i = 0; i < kButtonDefinitions.size(); ++i)
        if (kButtonDefinitions[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace vl
