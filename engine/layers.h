// Physics layers: 32 of them, named in content/layers.json, and masks of several.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

// A set of layers, one bit per layer index.
struct LayerMask {
    uint32_t bits = 0;
    constexpr bool Contains(int layer) const {
        return layer >= 0 && layer < 32 && (bits >> layer) & 1u;
    }
    constexpr bool empty() const { return bits == 0; }
    constexpr bool operator==(const LayerMask&) const = default;
    static constexpr LayerMask Everything() { return {0xffffffffu}; }
    static constexpr LayerMask Of(int layer) { return {1u << layer}; }
};

namespace Layers {

constexpr int kCount = 32;
constexpr int kDefault = 0;
constexpr int kIgnoreRaycast = 2;

// Index of a named layer, or -1.
int NameToIndex(std::string_view name);
// Name of a layer ("" for an unnamed one).
const std::string& IndexToName(int layer);
// Mask of the named layers; unknown names are left out.
LayerMask Mask(std::initializer_list<std::string_view> names);
// What ray and line casts hit when the caller gives no mask: every layer but
// "Ignore Raycast".
LayerMask DefaultRaycastMask();
// Replaces the names (loaded by the engine from content/layers.json at start).
void SetName(int layer, std::string name);

}  // namespace Layers
}  // namespace engine
