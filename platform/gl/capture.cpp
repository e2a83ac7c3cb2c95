// Screen capture to PNG with stb_image_write.
#include "platform/gl/capture.h"

#include <epoxy/gl.h>

#include <cstring>

#include "platform/media/png_file.h"

namespace gl {

// Reads the default framebuffer into memory, turns it into an opaque image with the top row first,
// optionally repeats each pixel into a larger block, and hands the result to the PNG writer.
// CaptureScreen drives these steps in that order. It needs a current GL context, and the read
// leaves framebuffer 0 bound.
std::vector<uint8_t> ReadScreen(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows must follow each other without padding. At an alignment of 8, a 3-pixel row of 12 bytes
    // would take 16 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom to top; images run top to bottom.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> line(row);
    // Swaps rows from the outside in; with height 5, rows 0 and 4 then 1 and 3 change places, and
    // row 2 stays.
    for (int y = 0; y < height / 2; ++y) {
        uint8_t* a = &pixels[static_cast<size_t>(y) * row];
        uint8_t* b = &pixels[static_cast<size_t>(height - 1 - y) * row];
        std::memcpy(line.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line.data(), row);
    }
    // The screen is opaque, whatever alpha the frame's last draw left.
    for (size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 255;
    return pixels;
}

namespace {
// Nearest-pixel enlargement: with k = 2, output columns 4 and 5 both read source column 2.
std::vector<uint8_t> Enlarged(const std::vector<uint8_t>& pixels, int width, int height, int k) {
    std::vector<uint8_t> out(pixels.size() * static_cast<size_t>(k) * static_cast<size_t>(k));
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(k) * 4;
    for (int y = 0; y < height * k; ++y)
        for (int x = 0; x < width * k; ++x)
            std::memcpy(&out[static_cast<size_t>(y) * row + static_cast<size_t>(x) * 4],
                        &pixels[(static_cast<size_t>(y / k) * static_cast<size_t>(width) +
                                 static_cast<size_t>(x / k)) *
                                4],
                        4);
    return out;
}
}  // namespace

bool CaptureScreen(int width, int height, const std::filesystem::path& file, std::string& error,
                   int superSize, bool claimed) {
    std::vector<uint8_t> pixels = ReadScreen(width, height);
    if (superSize > 1) {
        pixels = Enlarged(pixels, width, height, superSize);
        width *= superSize, height *= superSize;
    }
    return engine::WritePngFile(file, width, height, 4, pixels.data(), claimed, error);
}

}  // namespace gl
