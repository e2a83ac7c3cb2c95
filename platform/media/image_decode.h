// Pictures of the game's content (textures, widget images, ad pictures): PNG files only,
// decoded by libpng within a pixel budget. Whatever else a file holds, whatever it claims to
// be, is refused before any decoder sees it; a file cut short or damaged is refused too,
// never drawn half-read. Every picture the game reads comes through here, with or without a
// window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The largest picture read: 8192 pixels a side and 16 Mi pixels in all (64 MiB as RGBA).
constexpr int kMaxImageSide = 8192;
constexpr int64_t kMaxImagePixels = int64_t{4096} * 4096;

struct DecodedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4 bytes, 8-bit sRGB, top row first
};

// Decodes the bytes of a PNG file. False, with `error` saying what is wrong in a few words
// ("not a PNG picture ...", "cut short or damaged (libpng: ...)", "9000 x 10 pixels is larger
// than 8192 a side"), and `out` empty, on anything else.
bool DecodePng(std::string_view bytes, DecodedImage& out, std::string& error);

}  // namespace engine
