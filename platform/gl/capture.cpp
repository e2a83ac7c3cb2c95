// Screen capture to PNG with stb_image_write.
#include "platform/gl/capture.h"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <cstring>

namespace gl {

std::vector<uint8_t> ReadScreen(int width, int height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows run bottom to top; images run top to bottom.
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> line(row);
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

bool CaptureScreen(int width, int height, const std::filesystem::path& file, std::string& error) {
    std::vector<uint8_t> pixels = ReadScreen(width, height);
    if (!stbi_write_png(file.string().c_str(), width, height, 4, pixels.data(), width * 4)) {
        error = "cannot write the screenshot " + file.string();
        return false;
    }
    return true;
}

}  // namespace gl
