/*
 * Keeps the layer names and a symmetric collision matrix with one 32-bit row per layer. An index
 * out of range gets a neutral answer or is ignored.
 */
#include "engine/core/layers.h"

namespace vl {

LayerTable::LayerTable() {
    names_[0] = "Default";
    names_[1] = "TransparentFX";
    names_[2] = "Ignore Raycast";
    names_[4] = "Water";
    names_[5] = "UI";
    matrix_.fill(kAllLayers);
}

int LayerTable::layerFromName(std::string_view name) const {
    // Unnamed layers hold an empty string, so an empty name would otherwise match layer 3.
    if (name.empty()) return -1;
    for (int i = 0; i < kLayerCount; ++i)
        if (names_[i] == name) return i;
    return -1;
}

const std::string& LayerTable::layerName(int layer) const {
    static const std::string empty;
    return layer >= 0 && layer < kLayerCount ? names_[layer] : empty;
}

bool LayerTable::setLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount) return false;
    names_[layer] = std::move(name);
    return true;
}

std::uint32_t LayerTable::mask(std::initializer_list<std::string_view> names) const {
    std::uint32_t m = 0;
    for (std::string_view n : names) {
        int l = layerFromName(n);
        if (l >= 0) m |= 1u << l;
    }
    return m;
}

bool LayerTable::collide(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return (matrix_[a] >> b) & 1u;
}

void LayerTable::setCollide(int a, int b, bool c) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return;
    // Counts even a call that leaves the bits as they were.
    ++version_;
    // Both rows change together, so collide(a, b) equals collide(b, a): for 4 and 5, row 4 changes
    // bit 5 and row 5 bit 4.
    if (c) {
        matrix_[a] |= 1u << b;
        matrix_[b] |= 1u << a;
    } else {
        matrix_[a] &= ~(1u << b);
        matrix_[b] &= ~(1u << a);
    }
}

}  // namespace vl
