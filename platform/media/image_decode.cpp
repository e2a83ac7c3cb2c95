// PNG decoding with libpng's simplified reader (its errors come back as a message, never as a
// jump through our frames).
#include "platform/media/image_decode.h"

#include <fmt/format.h>
#include <png.h>

#include <cstring>

namespace engine {

bool DecodePng(std::string_view bytes, DecodedImage& out, std::string& error) {
    out = {};
    static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, 8) != 0) {
        error = "not a PNG picture (pictures are PNG files)";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    auto failed = [&](const char* what) {
        error =
            fmt::format("{} (libpng: {})", what, image.message[0] ? image.message : "no reason");
        png_image_free(&image);
        out = {};
        return false;
    };
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return failed("a damaged PNG header");
    const int64_t w = image.width, h = image.height;
    if (w > kMaxImageSide || h > kMaxImageSide || w * h > kMaxImagePixels) {
        error = w > kMaxImageSide || h > kMaxImageSide
                    ? fmt::format("{} x {} pixels is larger than {} a side", w, h, kMaxImageSide)
                    : fmt::format("{} x {} pixels is more than the {} a picture may have", w, h,
                                  kMaxImagePixels);
        png_image_free(&image);
        return false;
    }
    // 16-bit samples are taken as sRGB like 8-bit ones (libpng would otherwise read them as
    // linear light and brighten the picture).
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_RGBA;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
        return failed("cut short or damaged");
    return true;
}

}  // namespace engine
