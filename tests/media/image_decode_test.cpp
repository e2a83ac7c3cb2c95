// Pictures: PNG files only, decoded whole within the pixel budget. Files of other formats
// (whatever their name), files cut short or damaged and pictures past the budget are one
// clear refusal, with or without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/media/image_decode.h"
#include "tests/engine/fixture.h"

namespace {
namespace fs = std::filesystem;

// ------------------------------------------------------------------ a small PNG writer

std::string Be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

uint32_t Crc32(std::string_view bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (char b : bytes) {
        c ^= static_cast<uint8_t>(b);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string Chunk(std::string_view type, std::string_view data) {
    std::string body = std::string(type) + std::string(data);
    return Be32(static_cast<uint32_t>(data.size())) + body + Be32(Crc32(body));
}

// A zlib stream of stored (uncompressed) blocks.
std::string Zlib(std::string_view raw) {
    std::string out = "\x78\x01";
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        out += static_cast<char>(last ? 1 : 0);
        out += {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8),
                static_cast<char>(~n & 0xFF), static_cast<char>((~n >> 8) & 0xFF)};
        out.append(raw.substr(at, n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    return out + Be32((b << 16) | a);
}

// A PNG of `width` x `height` samples of `depth` bits in colour type `type` (0 grey, 2 RGB,
// 4 grey + alpha, 6 RGBA); `rows` holds the unfiltered rows, each `rowBytes` long.
std::string Png(uint32_t width, uint32_t height, int depth, int type, std::string_view rows,
                size_t rowBytes) {
    std::string ihdr = Be32(width) + Be32(height);
    ihdr += {static_cast<char>(depth), static_cast<char>(type), 0, 0, 0};
    std::string raw;
    for (size_t at = 0; at < rows.size(); at += rowBytes)
        raw += '\0' + std::string(rows.substr(at, rowBytes));  // filter "none"
    return "\x89PNG\r\n\x1a\n" + Chunk("IHDR", ihdr) + Chunk("IDAT", Zlib(raw)) + Chunk("IEND", "");
}

// A greyscale PNM with 16-bit samples, 21 bytes: a general image decoder overflowed its
// buffer converting them to 8 bits.
std::string Pnm16() {
    return std::string("P5\n2 2\n65535\n") + std::string("\xff\xff\x00\x01\x80\x00\x00\x00", 8);
}

std::string FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// ------------------------------------------------------------------ the decoder

TEST(PngDecoder, DecodesEachKindOfPngToRgbaTopRowFirst) {
    struct Case {
        const char* name;
        std::string png;
        std::vector<uint8_t> first, last;  // the first and last pixel, RGBA
    } cases[] = {
        // The test content's picture: 4 x 2 RGB, 8 bits.
        {"rgb8", FileBytes(fs::path(THROTTLE_TEST_SCENES) / "textures" / "dot.png"), {}, {}},
        {"grey8", Png(2, 1, 8, 0, "\x10\xF0", 2), {16, 16, 16, 255}, {240, 240, 240, 255}},
        {"grey+alpha8",
         Png(1, 2, 8, 4, std::string("\x80\x00\xFF\x40", 4), 2),
         {128, 128, 128, 0},
         {255, 255, 255, 64}},
        // 16-bit samples become their high byte: they are sRGB like 8-bit ones, never
        // brightened as linear light.
        {"rgba16",
         Png(1, 1, 16, 6, "\x20\x20\x80\x80\xC0\xC0\xFF\xFF", 8),
         {32, 128, 192, 255},
         {32, 128, 192, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::DecodedImage image;
        std::string error;
        ASSERT_TRUE(engine::DecodePng(c.png, image, error)) << error;
        ASSERT_EQ(image.rgba.size(), static_cast<size_t>(image.width * image.height * 4));
        if (c.first.empty()) {
            EXPECT_EQ(image.width, 4);
            EXPECT_EQ(image.height, 2);
            continue;
        }
        EXPECT_EQ(std::vector<uint8_t>(image.rgba.begin(), image.rgba.begin() + 4), c.first);
        EXPECT_EQ(std::vector<uint8_t>(image.rgba.end() - 4, image.rgba.end()), c.last);
    }
}

TEST(PngDecoder, RefusesEveryOtherFormatWhateverItsName) {
    const std::pair<const char*, std::string> cases[] = {
        {"pnm16", Pnm16()},
        // A Radiance HDR header, 51 bytes, whose run-length data a general decoder waited for
        // forever.
        {"hdr", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8000 +X 8000\n"},
        {"jpeg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01", 13)},
        {"gif", "GIF89a\x01\x00\x01\x00"},
        {"bmp", "BM\x3a\x00\x00\x00"},
        {"empty", ""},
        {"signature only", "\x89PNG\r\n\x1a\n"},
        {"text", "not a picture at all"},
    };
    ASSERT_EQ(Pnm16().size(), 21u);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        engine::DecodedImage image;
        std::string error;
        EXPECT_FALSE(engine::DecodePng(bytes, image, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(image.rgba.empty());
    }
    engine::DecodedImage image;
    std::string error;
    EXPECT_FALSE(engine::DecodePng("#?RADIANCE\n", image, error));
    EXPECT_EQ(error, "not a PNG picture (pictures are PNG files)");
}

// Every cut before the closing chunk, and any damaged byte, is refused: no picture is ever
// drawn half read.
TEST(PngDecoder, RefusesAFileCutShortAnywhereOrDamaged) {
    std::string rows(64 * 16 * 3, '\0');
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<char>(i * 7);
    const std::string png = Png(64, 16, 8, 2, rows, 64 * 3);
    const size_t iend = png.size() - 12;
    engine::DecodedImage image;
    std::string error;
    ASSERT_TRUE(engine::DecodePng(png, image, error)) << error;
    for (size_t cut = 0; cut < iend; ++cut) {
        error.clear();
        ASSERT_FALSE(engine::DecodePng(std::string_view(png).substr(0, cut), image, error))
            << "cut at " << cut << " of " << png.size();
        EXPECT_FALSE(error.empty());
    }
    // A flipped bit in the header, the pixel data or a checksum.
    for (size_t at : {size_t{17}, size_t{60}, png.size() / 2, iend - 2}) {
        std::string damaged = png;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        EXPECT_FALSE(engine::DecodePng(damaged, image, error)) << "damaged at " << at;
    }
}

TEST(PngDecoder, RefusesPicturesPastThePixelBudgetBeforeDecodingThem) {
    const struct {
        uint32_t width, height;
        const char* error;
    } cases[] = {
        {8193, 1, "8193 x 1 pixels is larger than 8192 a side"},
        {1, 8193, "1 x 8193 pixels is larger than 8192 a side"},
        {0x7FFFFFFF, 0x7FFFFFFF, "a damaged PNG header"},  // past what libpng takes at all
        {8192, 8192, "8192 x 8192 pixels is more than the 16777216 a picture may have"},
        {4097, 4096, "4097 x 4096 pixels is more than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The header says the size; the pixel data is one row, never reached.
        const std::string png = Png(c.width, c.height, 8, 0, std::string(16, '\0'), 16);
        engine::DecodedImage image;
        std::string error;
        EXPECT_FALSE(engine::DecodePng(png, image, error));
        EXPECT_EQ(error.substr(0, std::string(c.error).size()), c.error);
    }
}

// ------------------------------------------------------------------ in a scene

class PictureFilesTest : public testing_support::EngineTest {
  protected:
    std::filesystem::path ContentDir() const override { return tempDir / "content"; }
    void SetUp() override {
        EngineTest::SetUp();
        fs::create_directories(ContentDir() / "textures");
        errors.clear();  // the folder has no build list
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(ContentDir() / "textures" / name, std::ios::binary) << bytes;
    }
    engine::Scene* LoadWithTexture(const std::string& name) {
        std::ofstream(tempDir / "scene.json")
            << R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer", "texture": "textures/)"
            << name << R"("}]}]})";
        return eng().loader().LoadFileNow(tempDir / "scene.json", "scene", -1,
                                          engine::LoadMode::Single);
    }
};

// The headless build decodes every picture whole as it loads, as the window build does: a file
// the renderer would refuse never loads as a texture of the size its header claims.
TEST_F(PictureFilesTest, ATruncatedOrForeignPictureIsOneLoadErrorAndAGoodOneLoads) {
    const std::string good = Png(3, 2, 8, 0, "abcdef", 3);
    Write("good.png", good);
    Write("cut.png", good.substr(0, good.size() - 20));
    Write("pnm.png", Pnm16());
    for (const char* bad : {"cut.png", "pnm.png"}) {
        SCOPED_TRACE(bad);
        errors.clear();
        EXPECT_EQ(LoadWithTexture(bad), nullptr);
        ASSERT_EQ(errors.size(), 2u);  // the file's problem, then the field's
        EXPECT_NE(errors[0].find(std::string("cannot read \"textures/") + bad + "\""),
                  std::string::npos)
            << errors[0];
    }
    errors.clear();
    ASSERT_NE(LoadWithTexture("good.png"), nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{});
    std::shared_ptr<engine::Texture> t = engine::Texture::Load("textures/good.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width(), 3);
    EXPECT_EQ(t->height(), 2);
}

}  // namespace
