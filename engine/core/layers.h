// The 32 layers of scene objects: their names and which pairs collide.
// Ray casts and overlap queries take a layer mask (bit i = layer i).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace vl {

constexpr int kLayerCount = 32;
constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

class LayerTable {
public:
    LayerTable();

    // Index of the named layer, or -1.
    int layerFromName(std::string_view name) const;
    const std::string& layerName(int layer) const;
    // Names a layer (0..31); returns false for an index out of range.
    bool setLayerName(int layer, std::string name);
    // Mask of the named layers; unknown names add nothing.
    std::uint32_t mask(std::initializer_list<std::string_view> names) const;

    bool collide(int a, int b) const;
    void setCollide(int a, int b, bool collide);
    // Bit b set: layer a collides with layer b.
    std::uint32_t collisionMask(int layer) const {
        return layer >= 0 && layer < kLayerCount ? matrix_[layer] : 0u;
    }
    // Changes whenever the collision matrix changes.
    std::uint64_t version() const { return version_; }

private:
    std::array<std::string, kLayerCount> names_;
    std::array<std::uint32_t, kLayerCount> matrix_;
    std::uint64_t version_ = 1;
};

}  // namespace vl
