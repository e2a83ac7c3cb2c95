// Pictures from tiling value noise: a lattice of hashed values whose period divides the
// picture's side, blended smoothly, summed over octaves.
#include "tools/texture_synth.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#include <stb_image_write.h>

namespace texgen {
namespace {

// The lattices start at 2, 4 or 8 cells and double, so each divides this side and the pictures
// tile.
constexpr int kSide = 128;

// Unsigned arithmetic wraps by definition, so the same cell and seed give the same value on every
// machine.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Uses the low 16 bits; both 0 and 1 can occur.
float Unit(uint32_t h) {
    return static_cast<float>(h & 0xffffu) / 65535.0f;
}

// One octave: `cells` lattice cells across a picture of `side` pixels (cells divides side).
float Noise(int px, int py, int side, int cells, uint32_t seed) {
    // Position in lattice cells: pixel 40 of 128 with 4 cells is 1.25, so cell 1 and a quarter of
    // the way to the next.
    const float fx = static_cast<float>(px) * cells / side,
                fy = static_cast<float>(py) * cells / side;
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const float tx = fx - x0, ty = fy - y0;
    // Smoothstep has zero slope at both ends, which hides creases along the lattice lines; 0.25
    // becomes 0.15625.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    auto v = [&](int x, int y) {
        // The modulo makes the picture tile: with 4 cells, the corner right of cell 3 is column 0
        // again.
        return Unit(Hash(static_cast<uint32_t>(x % cells), static_cast<uint32_t>(y % cells), seed));
    };
    const float a = v(x0, y0), b = v(x0 + 1, y0), c = v(x0, y0 + 1), d = v(x0 + 1, y0 + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Octaves from `cells` up, each twice as fine and half as strong; 0..1.
float Fbm(int px, int py, int side, int cells, int octaves, uint32_t seed) {
    // Dividing by the summed weights (1.75 for three octaves) keeps the result in 0..1. At least
    // one octave must run, so `cells` may not start above `side`, or this would be 0 / 0.
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves && cells <= side; ++i, cells *= 2, weight *= 0.5f) {
        sum += Noise(px, py, side, cells, seed + static_cast<uint32_t>(i)) * weight;
        total += weight;
    }
    return sum / total;
}

struct Rgb {
    float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Clamps first, since a value outside 0..1 would not fit the byte.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

void Put(Image& image, int x, int y, Rgb c) {
    uint8_t* p = image.at(x, y);
    p[0] = Byte(c.r), p[1] = Byte(c.g), p[2] = Byte(c.b), p[3] = 255;
}

template <class F>
Image Paint(int w, int h, F colour) {
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            Put(image, x, y, colour(x, y));
    return image;
}

// Asphalt: dark grey with patches and light and dark grains of stone.
Rgb AsphaltAt(int x, int y, int side) {
    // Patches lift the base shade from 0.24 to at most 0.29. Roughly one pixel in twenty becomes a
    // light grain and as many a dark one; the rest vary by under 0.015.
    float patches = Fbm(x, y, side, 4, 3, 11);
    float grain = Unit(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 12));
    float shade = 0.24f + 0.05f * patches;
    if (grain > 0.95f)
        shade += 0.07f;
    else if (grain < 0.05f)
        shade -= 0.05f;
    else
        shade += (grain - 0.5f) * 0.03f;
    return {shade, shade * 1.01f, shade * 1.05f};
}

}  // namespace

Image Asphalt() {
    return Paint(kSide, kSide, [](int x, int y) { return AsphaltAt(x, y, kSide); });
}

Image Road() {
    const int w = 256, h = 128;  // 256 along the road, 128 across
    return Paint(w, h, [&](int x, int y) {
        // The 128-pixel asphalt is laid twice along the 256 columns, and its side equals the
        // road's height, so it tiles both ways.
        Rgb c = AsphaltAt(x % kSide, y, kSide);
        // A worn white line inside each edge, 4 of the 128 rows wide.
        const bool line = (y >= 8 && y < 12) || (y >= h - 12 && y < h - 8);
        if (line) {
            // Doubling y makes the 128 rows span a full noise period, so the wear also meets at
            // the top and bottom.
            float wear = Fbm(x, y * 2, w, 16, 2, 21);  // the noise squares are w a side
            c = Mix(c, {0.93f, 0.93f, 0.9f}, wear > 0.25f ? 0.92f : 0.55f);
        }
        // Darker tyre tracks where the wheels run.
        float track = std::abs(std::fmod(static_cast<float>(y) / h * 4 + 0.5f, 1.0f) - 0.5f);
        // `track` is the distance to the nearest of rows 0, 32, 64 and 96 in units of 32 rows.
        // Darkening is 6% on those rows and fades out within about five rows: row 35 gets a factor
        // of about 0.974.
        float darken = 1 - 0.06f * std::max(0.0f, 1 - track * 6);
        return Rgb{c.r * darken, c.g * darken, c.b * darken};
    });
}

Image Kerb() {
    const int w = 128, h = 32;
    return Paint(w, h, [&](int x, int y) {
        // Four blocks of 32 columns, an even number, so red and white still alternate where two
        // pictures meet.
        const bool red = (x / 32) % 2 == 0;
        Rgb base = red ? Rgb{0.80f, 0.16f, 0.14f} : Rgb{0.94f, 0.94f, 0.92f};
        float dirt = Fbm(x, y * 4, w, 8, 3, 31);  // the noise squares are w a side
        float edge = (x % 32 == 0 || x % 32 == 31) ? 0.85f : 1.0f;  // the joint between blocks
        float k = (0.86f + 0.14f * dirt) * edge;
        return Rgb{base.r * k, base.g * k, base.b * k};
    });
}

Image Grass() {
    return Paint(kSide, kSide, [](int x, int y) {
        float big = Fbm(x, y, kSide, 4, 2, 41);
        // Halving y gives two rows the same value, so the specks stand two pixels tall.
        float blades = Unit(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y / 2), 42));
        Rgb c = Mix({0.30f, 0.50f, 0.18f}, {0.45f, 0.62f, 0.22f}, big);
        float k = 0.85f + 0.3f * blades;
        return Rgb{c.r * k, c.g * k, c.b * k};
    });
}

Image Sand() {
    return Paint(kSide, kSide, [](int x, int y) {
        // Ripples across the picture, bent by noise.
        float bend = Fbm(x, y, kSide, 4, 2, 51);
        // Eight whole ripples fit the height, 16 rows each, so the sine closes at the seam; noise
        // shifts them by up to one and a half ripples.
        float ripple =
            0.5f + 0.5f * std::sin((static_cast<float>(y) / kSide * 8 + bend * 1.5f) * 6.2831853f);
        float grain = Unit(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 52));
        // The two weights add up to 1, so the mix stays between the two colours.
        Rgb c = Mix({0.78f, 0.68f, 0.48f}, {0.88f, 0.80f, 0.60f}, ripple * 0.6f + bend * 0.4f);
        float k = 0.94f + 0.12f * grain;
        return Rgb{c.r * k, c.g * k, c.b * k};
    });
}

Image Concrete() {
    return Paint(kSide, kSide, [](int x, int y) {
        float stain = Fbm(x, y, kSide, 4, 4, 61);
        float grain = Unit(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 62));
        float shade = 0.58f + 0.16f * stain + (grain - 0.5f) * 0.06f;
        // Slab joints at the picture's edges (so tiles read as slabs).
        if (x == 0 || y == 0) shade *= 0.7f;
        return Rgb{shade, shade * 0.99f, shade * 0.96f};
    });
}

Image Wood() {
    return Paint(kSide, kSide, [](int x, int y) {
        // Planks along u, 32 rows each, grain lines bent by noise.
        const int plank = y / 32;
        // Each plank has its own seed, so the grain breaks off from one plank to the next.
        float bend = Fbm(x, y, kSide, 2, 2, 71 + static_cast<uint32_t>(plank));
        float rings =
            0.5f + 0.5f * std::sin((static_cast<float>(y % 32) / 32 * 3 + bend * 4) * 6.2831853f);
        // One hash per plank, the same for all its pixels, brightens the whole board by up to
        // 0.12.
        float tone = Unit(Hash(static_cast<uint32_t>(plank), 0, 72)) * 0.12f;
        Rgb c = Mix({0.45f + tone, 0.29f + tone * 0.6f, 0.16f}, {0.62f + tone, 0.43f + tone, 0.25f},
                    rings);
        if (y % 32 == 0) c = {c.r * 0.55f, c.g * 0.55f, c.b * 0.55f};  // the gap between planks
        return c;
    });
}

Image Metal() {
    return Paint(kSide, kSide, [](int x, int y) {
        // Brushed: fine streaks along u, broad soft variation.
        float streak = Fbm(x, y * 8 % kSide, kSide, 8, 3, 81);
        float broad = Fbm(x, y, kSide, 2, 2, 82);
        // The streak noise runs eight times faster down the picture than along it, which draws it
        // out along u and repeats it every 16 rows. The broad noise has no such repeat and varies
        // the shade over the full picture.
        float shade = 0.62f + 0.10f * streak + 0.08f * broad;
        return Rgb{shade * 0.97f, shade, shade * 1.03f};
    });
}

Image Headlights() {
    constexpr int kWide = 64, kLong = 128;
    constexpr float kWidth = 16, kLength = 32;  // metres
    auto smooth = [](float a, float b, float v) {
        float t = std::clamp((v - a) / (b - a), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    return Paint(kWide, kLong, [&](int x, int y) {
        const float across = ((static_cast<float>(x) + 0.5f) / kWide - 0.5f) * kWidth;
        const float ahead = (static_cast<float>(y) + 0.5f) / kLong * kLength;
        // Each lamp's cone, soft from 17 to 26 degrees off its axis.
        float cones = 0;
        for (float lamp : {-0.6f, 0.6f}) {
            const float angle = std::fabs(std::atan2(across - lamp, ahead + 0.3f));
            cones += 1 - smooth(0.30f, 0.45f, angle);
        }
        // The beams reach the ground a few metres out, are brightest short of 10 m and
        // thin out with distance; the picture's edges are dark.
        const float reach = smooth(0.5f, 5.0f, ahead) / (1 + (ahead / 16) * (ahead / 16));
        const float edges = (1 - smooth(24.0f, 31.5f, ahead)) *
                            (1 - smooth(kWidth / 2 - 1.8f, kWidth / 2 - 0.2f, std::fabs(across)));
        const float v = std::min(1.0f, 0.75f * cones * reach * edges);
        return Rgb{v, v, v};
    });
}

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"asphalt.png", Asphalt}, {"road.png", Road},   {"kerb.png", Kerb},
        {"grass.png", Grass},     {"sand.png", Sand},   {"concrete.png", Concrete},
        {"wood.png", Wood},       {"metal.png", Metal}, {"headlights.png", Headlights, false},
    };
    return recipes;
}

bool WritePng(const std::string& path, const Image& image, std::string& error) {
    // The last argument is the bytes per row: four channels with no padding between rows.
    if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                        image.width * 4)) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

bool ReadPng(const std::string& path, Image& image, std::string& error) {
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels converts any PNG to RGBA, whatever `channels` reports for the file
    // itself. On failure `image` keeps its old content.
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    if (!pixels) {
        error = path + ": " + stbi_failure_reason();
        return false;
    }
    image = Image(w, h);
    // The cast comes first so the byte count is computed in size_t and not in int. The pixels are
    // copied because stb owns its buffer, which is freed next.
    std::copy(pixels, pixels + static_cast<size_t>(w) * h * 4, image.rgba.begin());
    stbi_image_free(pixels);
    return true;
}

}  // namespace texgen
