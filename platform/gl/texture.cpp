// Textures and render targets.
#include "platform/gl/texture.h"

#include <vector>

#include "platform/core/content_file.h"
#include "platform/gl/call_counts.h"
#include "platform/media/image_decode.h"

namespace gl {

// Owns GL textures and the framebuffers that draw into them. A Texture keeps one GL name for life
// and replaces the storage behind it, so its id survives new uploads. A RenderTarget draws into
// its samples through Bind or straight into its texture through BindSingle, and flags record which
// of the two is newer, so that Resolve copies only when needed. DepthTarget is the depth-only
// counterpart, set up for comparison lookups. Ensure must run before a target is bound, and these
// calls leave their objects bound in the GL context.
Texture::~Texture() {
    if (id_) glDeleteTextures(1, &id_);
}

// Leaves the texture bound on the active unit, which the upload that follows relies on. The
// filters passed in use no mipmaps, so level 0 alone makes the texture complete.
void Texture::Create(GLint filter) {
    if (!id_) glGenTextures(1, &id_);
    glBindTexture(GL_TEXTURE_2D, id_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Rows come top first, so v = 0 is the image's top row (a render target is the other way
// up: v = 0 is its bottom row).
void Texture::Upload(int width, int height, const uint8_t* rgba, GLint filter) {
    Create(filter);
    width_ = width, height_ = height, mipmapped_ = false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void Texture::UploadAlpha(int width, int height, const uint8_t* alpha) {
    Create(GL_LINEAR);
    width_ = width, height_ = height;
    // GL expects rows padded to 4 bytes by default: a one-channel image 5 wide would be read at 8
    // bytes a row and come out skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, alpha);
}

// Needs an earlier UploadAlpha, and the rectangle must lie inside that size. `alpha` holds just
// the rectangle, width * height bytes without gaps.
void Texture::UpdateAlpha(int x, int y, int width, int height, const uint8_t* alpha) {
    glBindTexture(GL_TEXTURE_2D, id_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, alpha);
}

// The texture is touched only after reading and decoding have both succeeded, so a failed load
// keeps the earlier image.
bool Texture::Load(const std::filesystem::path& file, std::string& error) {
    std::string bytes;
    if (!engine::ReadWholeFile(file, bytes, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    engine::DecodedImage image;
    if (!engine::DecodePng(bytes, image, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    Upload(image.width, image.height, image.rgba.data());
    // Works on the texture that Upload left bound. The flag is set after Upload because Upload
    // resets it.
    glGenerateMipmap(GL_TEXTURE_2D);
    mipmapped_ = true;
    return true;
}

// The sampler uniform that reads this texture must hold the same unit number.
void Texture::Bind(int unit) const {
    ++Calls().textureBinds;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, id_);
}

RenderTarget::~RenderTarget() {
    Release();
}

// Deleting name 0 does nothing in GL, so this also works on a target that was never made or has no
// samples. The colour texture stays and is reused by the next Ensure.
void RenderTarget::Release() {
    GLuint fbos[] = {fbo_, msFbo_};
    GLuint rbs[] = {depth_, msColor_, msDepth_};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(3, rbs);
    fbo_ = msFbo_ = depth_ = msColor_ = msDepth_ = 0;
}

namespace {
GLuint Renderbuffer(GLenum format, int width, int height, int samples) {
    GLuint rb = 0;
    glGenRenderbuffers(1, &rb);
    glBindRenderbuffer(GL_RENDERBUFFER, rb);
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return rb;
}
}  // namespace

void RenderTarget::Ensure(int width, int height, int samples, bool depth) {
    // 0 and 1 both mean no multisampling and become 0, so going from one to the other does not
    // rebuild the buffers.
    samples = samples > 1 ? samples : 0;
    if (fbo_ && width == color_.width_ && height == color_.height_ && samples == samples_ &&
        depth == hasDepth_)
        return;
    Release();
    samples_ = samples, hasDepth_ = depth;
    // New buffers hold no drawing, so notes about the old ones, a waiting clear included, are
    // dropped.
    samplesNewer_ = singleNewer_ = samplesCleared_ = false;
    // A null pointer allocates the storage without filling it; the contents are undefined until a
    // Clear or a full draw.
    color_.Upload(width, height, nullptr);
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_.id_, 0);
    // With samples, depth testing happens in the multisampled framebuffer, so the single one gets
    // no depth buffer.
    if (depth && samples_ == 0) {
        depth_ = Renderbuffer(GL_DEPTH_COMPONENT24, width, height, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    }
    if (samples_ > 1) {
        glGenFramebuffers(1, &msFbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
        msColor_ = Renderbuffer(GL_RGBA8, width, height, samples_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
        if (depth) {
            msDepth_ = Renderbuffer(GL_DEPTH_COMPONENT24, width, height, samples_);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                      msDepth_);
        }
    }
}

namespace {
int64_t gResolves = 0;
}  // namespace

int64_t RenderTarget::resolvesMade() {
    return gResolves;
}

void RenderTarget::Bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer());
    glViewport(0, 0, color_.width_, color_.height_);
    if (samples_ <= 1) return;
    if (samplesCleared_) {
        // The clear of the samples waited for a frame that draws into them.
        glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        samplesCleared_ = false;
    }
    // Set on binding, whether or not anything is drawn afterwards, so the next Resolve copies.
    samplesNewer_ = true;
}

// Resolve comes first because it ends with framebuffer 0 bound and would otherwise later overwrite
// what is drawn here.
void RenderTarget::BindSingle() {
    Resolve();
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, color_.width_, color_.height_);
    if (samples_ > 1) singleNewer_ = true;
}

void RenderTarget::Resolve() {
    if (samples_ <= 1 || !samplesNewer_) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo_);
    // Source and destination rectangles must match when blitting from samples. Only colour is
    // copied; depth stays in the samples.
    glBlitFramebuffer(0, 0, color_.width_, color_.height_, 0, 0, color_.width_, color_.height_,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    samplesNewer_ = false;
    ++gResolves;
}

// With 4 samples, the texture is cleared now and the colour is kept in clear_ for the samples. If
// only BindSingle passes follow, the samples are never cleared.
void RenderTarget::Clear(float r, float g, float b, float a) {
    glClearColor(r, g, b, a);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, color_.width_, color_.height_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The samples are cleared only if something draws into them (a frame whose camera draws
    // through effects never does).
    clear_[0] = r, clear_[1] = g, clear_[2] = b, clear_[3] = a;
    samplesCleared_ = samples_ > 1;
    // Both images now count as equal, so a Resolve before the next Bind copies nothing over the
    // cleared texture.
    samplesNewer_ = singleNewer_ = false;
}

DepthTarget::~DepthTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
}

// A new size redefines the storage under the same texture name, so the framebuffer and texture ids
// stay the same.
void DepthTarget::Ensure(int size) {
    if (fbo_ && size == size_) return;
    size_ = size;
    if (!texture_) glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A lookup returns the result of comparing a reference depth with the stored one, and linear
    // filtering blends those results. In GLES 3.0 a depth texture may be filtered linearly only
    // with this mode on.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    if (!fbo_) glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture_, 0);
    // There is no colour attachment, so drawing and reading colour are switched off to keep the
    // framebuffer complete. The array form is used because GLES has no glDrawBuffer.
    GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
}

void DepthTarget::Bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, size_, size_);
}

void DepthTarget::BindTexture(int unit) const {
    ++Calls().textureBinds;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture_);
}

}  // namespace gl
