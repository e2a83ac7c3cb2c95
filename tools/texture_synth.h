// The game's surface pictures, painted from integer noise so every run paints the same
// pixels: asphalt, the road with its edge lines, kerbs, grass, sand, concrete, wood and
// metal. Every surface tiles: its left edge continues its right one, its top its bottom.
// Also the light a car's headlights throw on the road (a "Light" shader's picture).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace texgen {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first, four bytes a pixel

    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 255) {}
    uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

Image Asphalt();
// Asphalt with a white edge line along each long side: u runs along the road, v across.
Image Road();
Image Kerb();  // red and white blocks along u
Image Grass();
Image Sand();
Image Concrete();
Image Wood();
Image Metal();
// Two low beams on the ground ahead: u across (16 m), v along from the bumper (0) to 32 m
// ahead (1); black at every edge, so it never tiles.
Image Headlights();

struct Recipe {
    const char* file;  // under content/textures
    Image (*make)();
    bool tiles = true;  // a surface that repeats (a light's picture does not)
};
const std::vector<Recipe>& Recipes();

// Writes `image` as a PNG; false with `error` when the file cannot be written.
bool WritePng(const std::string& path, const Image& image, std::string& error);
// Reads a PNG as four bytes a pixel; false with `error` when it cannot be read.
bool ReadPng(const std::string& path, Image& image, std::string& error);

}  // namespace texgen
