// The painted surface pictures: committed files that match the painter, pictures that tile
// without a seam, and surfaces that read as what they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/texture_synth.h"

namespace {

using texgen::Image;

float Mean(const Image& image, int channel) {
    double sum = 0;
    for (size_t i = static_cast<size_t>(channel); i < image.rgba.size(); i += 4)
        sum += image.rgba[i];
    return static_cast<float>(sum / (image.rgba.size() / 4) / 255);
}

// How rough each seam between neighbouring columns is (the mean step of one channel down
// the seam); seam i lies between column i and i + 1, the last one across the wrap.
std::vector<double> ColumnSeams(const Image& image, bool transpose) {
    const int w = transpose ? image.height : image.width,
              h = transpose ? image.width : image.height;
    auto px = [&](int x, int y) { return transpose ? image.at(y, x) : image.at(x, y); };
    std::vector<double> seams(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) {
        double sum = 0;
        for (int y = 0; y < h; ++y)
            for (int c = 0; c < 3; ++c)
                sum += std::abs(px(x, y)[c] - px((x + 1) % w, y)[c]);
        seams[static_cast<size_t>(x)] = sum / (3.0 * h);
    }
    return seams;
}

TEST(Textures, CommittedFilesAreWhatThePainterMakes) {
    const std::filesystem::path folder = std::filesystem::path(THROTTLE_CONTENT_DIR) / "textures";
    for (const texgen::Recipe& r : texgen::Recipes()) {
        SCOPED_TRACE(r.file);
        Image committed(0, 0);
        std::string error;
        ASSERT_TRUE(texgen::ReadPng((folder / r.file).string(), committed, error))
            << error << " (run the textures target)";
        Image painted = r.make();
        ASSERT_EQ(committed.width, painted.width);
        ASSERT_EQ(committed.height, painted.height);
        // Exact on one compiler; a step of 1 allows another's rounding of the same sums.
        int worst = 0;
        for (size_t i = 0; i < painted.rgba.size(); ++i)
            worst = std::max(worst, std::abs(committed.rgba[i] - painted.rgba[i]));
        EXPECT_LE(worst, 1) << "the committed picture is out of date: run the textures target";
    }
}

TEST(Textures, TileWithoutASeamAndArePowersOfTwo) {
    for (const texgen::Recipe& r : texgen::Recipes()) {
        SCOPED_TRACE(r.file);
        Image image = r.make();
        EXPECT_EQ(image.width & (image.width - 1), 0) << "mipmaps want a power of two";
        EXPECT_EQ(image.height & (image.height - 1), 0);
        if (!r.tiles) continue;
        // The wrap is no rougher a seam than the roughest the picture paints inside itself.
        for (bool across : {false, true}) {
            std::vector<double> seams = ColumnSeams(image, across);
            double wrap = seams.back();
            seams.pop_back();
            EXPECT_LE(wrap, *std::max_element(seams.begin(), seams.end()) * 1.5)
                << (across ? "top and bottom" : "left and right") << " do not meet";
        }
    }
}

TEST(Textures, SurfacesReadAsWhatTheyAre) {
    Image asphalt = texgen::Asphalt(), grass = texgen::Grass(), sand = texgen::Sand();
    EXPECT_LT(Mean(asphalt, 0), 0.4f) << "asphalt is dark";
    EXPECT_GT(Mean(grass, 1), Mean(grass, 0) * 1.2f) << "grass is green";
    EXPECT_GT(Mean(sand, 0), Mean(sand, 2) * 1.2f) << "sand is warm";

    // The road's edge lines: bright rows near both long sides, dark asphalt between.
    Image road = texgen::Road();
    auto rowMean = [&](int y) {
        double sum = 0;
        for (int x = 0; x < road.width; ++x)
            sum += road.at(x, y)[0];
        return sum / road.width / 255;
    };
    EXPECT_GT(rowMean(10), 0.7);
    EXPECT_GT(rowMean(road.height - 10), 0.7);
    EXPECT_LT(rowMean(road.height / 2), 0.35);

    // The kerb alternates red and white blocks along u.
    Image kerb = texgen::Kerb();
    const uint8_t* red = kerb.at(16, 16);
    const uint8_t* white = kerb.at(48, 16);
    EXPECT_GT(red[0], red[1] * 2);
    EXPECT_GT(white[1], 200);

    // The headlights' light: none at any edge (the picture never repeats into itself),
    // strong on the lane ahead, little off to the side at the same distance.
    Image beams = texgen::Headlights();
    int edge = 0;
    for (int x = 0; x < beams.width; ++x)
        edge = std::max({edge, int{beams.at(x, 0)[0]}, int{beams.at(x, beams.height - 1)[0]}});
    for (int y = 0; y < beams.height; ++y)
        edge = std::max({edge, int{beams.at(0, y)[0]}, int{beams.at(beams.width - 1, y)[0]}});
    EXPECT_LE(edge, 2);
    const int eightMetres = beams.height / 4;
    EXPECT_GT(beams.at(beams.width / 2, eightMetres)[0], 150);
    EXPECT_LT(beams.at(beams.width / 8, eightMetres)[0], 40);
}

}  // namespace
