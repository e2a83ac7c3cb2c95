// GL textures (from pixels or image files) and render targets (colour + depth, optionally
// multisampled, resolved into a texture that shaders can read).
#pragma once

#include <epoxy/gl.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace gl {

class Texture {
  public:
    Texture() = default;
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // RGBA8 pixels, rows from the top; `filter` GL_LINEAR or GL_NEAREST.
    void Upload(int width, int height, const uint8_t* rgba, GLint filter = GL_LINEAR);
    // A one-channel texture (glyph atlases); rows from the top.
    void UploadAlpha(int width, int height, const uint8_t* alpha);
    void UpdateAlpha(int x, int y, int width, int height, const uint8_t* alpha);
    // A PNG file (platform/media/image_decode.h), with a full chain of mipmaps (so a world
    // surface drawn through a tiling sampler stays calm far away); false with `error` on a
    // file that is not a whole PNG within the pixel budget.
    bool Load(const std::filesystem::path& file, std::string& error);

    GLuint id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool mipmapped() const { return mipmapped_; }
    void Bind(int unit) const;

  private:
    friend class RenderTarget;
    void Create(GLint filter);
    GLuint id_ = 0;
    int width_ = 0, height_ = 0;
    bool mipmapped_ = false;
};

// An off-screen image to draw into: a colour texture (with depth unless asked otherwise)
// and, with samples > 1, a multisampled buffer resolved into that texture by Resolve().
//
// A multisampled target keeps track of which of its two images holds the latest drawing, so
// it is resolved only when the texture is read after drawing into the samples, and a
// full-screen pass over the resolved image (post-processing) writes the texture itself
// (BindSingle) rather than going back into the samples.
class RenderTarget {
  public:
    RenderTarget() = default;
    ~RenderTarget();
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // (Re)creates the buffers when the size or sample count changed.
    void Ensure(int width, int height, int samples, bool depth);
    // As the draw target (the samples, if multisampled), with the viewport over all of it.
    // With singleNewer() the caller first copies the texture back (Renderer does).
    void Bind();
    // The readable texture as the draw target, brought up to date first: for passes that
    // cover it whole or in part without depth.
    void BindSingle();
    // Brings the readable texture up to date with the samples (nothing when it is).
    void Resolve();
    // Clears colour (and depth) of both images: they agree afterwards (the samples' clear
    // waits for the next Bind).
    void Clear(float r, float g, float b, float a);
    // The texture holds drawing that the samples do not (after BindSingle).
    bool singleNewer() const { return singleNewer_; }
    void SamplesCaughtUp() { singleNewer_ = false; }
    // Resolves done by every target since the program started (tests and benchmarks).
    static int64_t resolvesMade();

    const Texture& color() const { return color_; }
    int width() const { return color_.width_; }
    int height() const { return color_.height_; }
    int samples() const { return samples_; }
    GLuint framebuffer() const { return samples_ > 1 ? msFbo_ : fbo_; }

  private:
    void Release();
    Texture color_;
    GLuint fbo_ = 0, depth_ = 0, msFbo_ = 0, msColor_ = 0, msDepth_ = 0;
    int samples_ = 0;
    bool hasDepth_ = false;
    bool samplesNewer_ = false, singleNewer_ = false, samplesCleared_ = false;
    float clear_[4] = {0, 0, 0, 1};
};

// A depth-only target for the shadow map; read with a comparison sampler.
class DepthTarget {
  public:
    DepthTarget() = default;
    ~DepthTarget();
    DepthTarget(const DepthTarget&) = delete;
    DepthTarget& operator=(const DepthTarget&) = delete;

    void Ensure(int size);
    void Bind() const;
    void BindTexture(int unit) const;
    int size() const { return size_; }

  private:
    GLuint fbo_ = 0, texture_ = 0;
    int size_ = 0;
};

}  // namespace gl
