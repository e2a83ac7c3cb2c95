// Textures from content files and render textures; the scene-file codecs for textures and
// rectangles.
#include <atomic>

#include "engine/log.h"
#include "engine/rendering.h"
#include "engine/scenes.h"
#include "platform/media/asset_cache.h"
#include "platform/media/image_decode.h"
#include "platform/media/media.h"

namespace engine {
namespace {
// Atomic, so textures made on different threads still get different ids. Counting starts at 1,
// which leaves 0 free to mean no texture.
std::atomic<uint64_t> gNextTextureId{1};

// A texture's last reference can outlive the engine, so each step towards the renderer is tested
// first, and with none there is nobody to tell.
void NotifyReleased(const Texture& t) {
    if (!Engine::exists()) return;
    if (MediaSystem* m = MediaSystem::Find(); m && m->renderer()) m->renderer()->TextureReleased(t);
}

// Textures from files only need their size here; the renderer reads the pixels (each file is
// decoded whole here all the same, so a file the renderer would refuse is refused at load,
// with or without a window).
class FileTexture : public Texture {
  public:
    FileTexture(int w, int h, std::string path) : Texture(w, h, std::move(path)) {}
};
}  // namespace

std::filesystem::path ContentFile(std::string_view contentPath) {
    return std::filesystem::path(Application::contentPath()) / std::string(contentPath);
}

Texture::Texture(int width, int height, std::string sourcePath)
    : width_(width), height_(height), id_(gNextTextureId++), sourcePath_(std::move(sourcePath)) {}

Texture::~Texture() = default;

std::shared_ptr<Texture> Texture::Load(std::string_view contentPath) {
    // Made on the first call and shared by all later ones. The loader returns null with the reason
    // in `error` when the file cannot be read or decoded.
    static AssetCache<Texture> cache([](const std::filesystem::path& file, std::string_view path,
                                        std::string& error) -> std::shared_ptr<Texture> {
        std::string bytes;
        if (!ReadWholeFile(file, bytes, error)) return nullptr;
        DecodedImage image;
        if (!DecodePng(bytes, image, error)) return nullptr;
        return std::make_shared<FileTexture>(image.width, image.height, std::string(path));
    });
    return cache.Get(contentPath);
}

// A size of 0, as from an empty viewport, becomes 1 pixel; screenRect_ keeps the rectangle as
// given. The empty source path marks a texture that comes from no file.
RenderTexture::RenderTexture(int width, int height, int depthBits, bool isScreen, Rect screenRect)
    : Texture(std::max(1, width), std::max(1, height), ""),
      depthBits_(depthBits),
      isScreen_(isScreen),
      screenRect_(screenRect) {}

std::shared_ptr<RenderTexture> RenderTexture::Create(int width, int height, int depthBits) {
    ENGINE_ASSERT(depthBits == 0 || depthBits == 16 || depthBits == 24,
                  "a render texture's depth buffer has 0, 16 or 24 bits");
    return std::shared_ptr<RenderTexture>(new RenderTexture(width, height, depthBits, false, {}));
}

std::shared_ptr<RenderTexture> RenderTexture::ScreenImage(Rect pixelRect) {
    // The casts drop fractions: a width of 799.6 gives a 799-pixel image, while the rectangle
    // keeps 799.6.
    return std::shared_ptr<RenderTexture>(new RenderTexture(static_cast<int>(pixelRect.width),
                                                            static_cast<int>(pixelRect.height), 24,
                                                            true, pixelRect));
}

void RenderTexture::SetAntiAliasing(int samples) {
    // Rounds down to 8, 4, 2 or 1 samples: 6 gives 4, 16 gives 8, and 0 or less gives 1.
    antiAliasing_ = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 1;
}

RenderTexture::~RenderTexture() {
    // Done here and not in ~Texture, so that the renderer is still handed a whole RenderTexture.
    Release();
}

void RenderTexture::Release() {
    if (!created_) return;
    // Cleared before the renderer is told, so a second Release, or the destructor after one, does
    // not report the same storage twice.
    created_ = false;
    NotifyReleased(*this);
}

void FieldCodec<std::shared_ptr<Texture>>::Read(std::shared_ptr<Texture>& v, const Json& j,
                                                FieldContext& ctx) {
    ReadContentField(v, j, ctx, "an image", Texture::Load);
}

Json FieldCodec<std::shared_ptr<Texture>>::Write(const std::shared_ptr<Texture>& v) {
    // A render texture has no path to load it from again, so it is written as null, like an absent
    // texture.
    if (!v || v->sourcePath().empty()) return nullptr;
    return v->sourcePath();
}

void FieldCodec<Rect>::Read(Rect& v, const Json& j, FieldContext& ctx) {
    float r[4];
    // `r` is filled only on success; otherwise the rectangle keeps its former value.
    if (ReadNumbers(j, r, 4, ctx)) v = {r[0], r[1], r[2], r[3]};
}

}  // namespace engine
