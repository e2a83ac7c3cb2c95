// PNG encoding with stb_image_write, written through the checked file writer.
#include "platform/media/png_file.h"

#include <stb_image_write.h>

#include "platform/core/file_write.h"

namespace engine {

// Encodes the whole picture in memory first, so a failed encode ends here before the file is
// touched.
bool WritePngFile(const std::filesystem::path& file, int width, int height, int channels,
                  const uint8_t* pixels, bool claimed, std::string& error) {
    std::string png;
    auto append = [](void* out, void* data, int size) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
    };
    // The last argument is the distance between rows in bytes; rows are packed without padding, so
    // 640 pixels of 3 channels step by 1920.
    if (!stbi_write_png_to_func(append, &png, width, height, channels, pixels, width * channels)) {
        error = "the picture cannot be encoded";
        return false;
    }
    return WriteNewFile(file, png, error, claimed);
}

}  // namespace engine
