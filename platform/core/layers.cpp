// Layer names; the defaults stand until content/layers.json renames them.
#include "engine/layers.h"

#include <array>

namespace engine::Layers {
namespace {

// Keeps one table of layer names, built with its defaults on first use and shared by lookup,
// renaming and mask building. An empty string marks an unnamed layer, and lookups skip it.
std::array<std::string, kCount>& Names() {
    static std::array<std::string, kCount> names = [] {
        std::array<std::string, kCount> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}

}  // namespace

int NameToIndex(std::string_view name) {
    auto& names = Names();
    for (int i = 0; i < kCount; ++i)
        if (!names[i].empty() && names[i] == name) return i;
    return -1;
}

// The reference points into the table, so a later SetName on that layer changes what it reads.
const std::string& IndexToName(int layer) {
    static const std::string none;
    return layer >= 0 && layer < kCount ? Names()[layer] : none;
}

LayerMask Mask(std::initializer_list<std::string_view> names) {
    LayerMask m;
    // Unknown names add no bit. With the defaults, "Water" and "UI" give 16 | 32 = 48.
    for (auto n : names)
        if (int i = NameToIndex(n); i >= 0) m.bits |= 1u << i;
    return m;
}

LayerMask DefaultRaycastMask() {
    return {~(1u << kIgnoreRaycast)};
}

void SetName(int layer, std::string name) {
    if (layer >= 0 && layer < kCount) Names()[layer] = std::move(name);
}

}  // namespace engine::Layers
