// Cameras: which draw, in which order, and the maths between world, viewport and screen.
#include <algorithm>
#include <cmath>

#include "engine/rendering.h"
#include "platform/media/media.h"

namespace engine {
namespace {

// Half the view height at one metre in front (perspective) or in metres (orthographic).
float HalfHeight(const Camera& c) {
    // fieldOfView spans the whole view, hence the half: 90 degrees gives tan(45°) = 1 metre up and
    // 1 down at one metre in front.
    return c.orthographic ? c.orthographicSize : std::tan(c.fieldOfView * kDeg2Rad * 0.5f);
}

// A viewport point at `z` metres in front, in the camera's own space.
Vector3 ViewportToLocal(const Camera& c, Vector3 vp) {
    float h = HalfHeight(c), w = h * c.aspect();
    float scale = c.orthographic ? 1.0f : vp.z;
    // Maps 0..1 to -1..1 around the view's centre, then to metres. An orthographic view is equally
    // wide at any depth, so only perspective scales with z.
    return {(2 * vp.x - 1) * w * scale, (2 * vp.y - 1) * h * scale, vp.z};
}

}  // namespace

void Camera::Reflect(TypeBuilder<Camera>& t) {
    t.Field("fieldOfView", &Camera::fieldOfView, "vertical, degrees").Range(1, 179);
    t.Field("nearClipPlane", &Camera::nearClipPlane, "metres");
    t.Field("farClipPlane", &Camera::farClipPlane, "metres");
    t.Field("rect", &Camera::rect, "viewport [x, y, width, height], 0..1 from the bottom left");
    t.Field("depth", &Camera::depth, "draw order: higher draws later, on top");
    t.Field("orthographic", &Camera::orthographic);
    t.Field("orthographicSize", &Camera::orthographicSize, "half the view height, metres");
    t.Field("clearFlags", &Camera::clearFlags);
    t.Field("backgroundColor", &Camera::backgroundColor, "for clearFlags \"solid\"");
}

Camera* Camera::main() {
    for (Camera* c : MediaSystem::Get().Live<Camera>())
        if (c->object().CompareTag("MainCamera")) return c;
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    // A copy, so sorting leaves the system's own list alone. Cameras of equal depth keep their
    // order from that list.
    std::vector<Camera*> out = MediaSystem::Get().Live<Camera>();
    std::stable_sort(out.begin(), out.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return out;
}

Rect Camera::pixelRect() const {
    float w = static_cast<float>(targetTexture ? targetTexture->width() : Screen::width());
    float h = static_cast<float>(targetTexture ? targetTexture->height() : Screen::height());
    float x0 = Clamp01(rect.x), y0 = Clamp01(rect.y);
    // The edges are clamped, not the size, so a rect partly outside is cut off rather than moved.
    // With x -0.25 and width 0.5 it covers 0 to 0.25, which is 200 pixels of an 800-pixel target.
    float x1 = Clamp01(rect.x + rect.width), y1 = Clamp01(rect.y + rect.height);
    return {x0 * w, y0 * h, std::max(0.0f, x1 - x0) * w, std::max(0.0f, y1 - y0) * h};
}

float Camera::aspect() const {
    Rect r = pixelRect();
    // An empty viewport gives 1, which avoids a division by zero.
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Ray Camera::ViewportPointToRay(Vector3 vp) const {
    const Transform& t = transform();
    Quaternion q = t.rotation();
    if (orthographic) {
        // Orthographic rays are parallel: the viewport point shifts the origin across the camera's
        // own plane, and the direction stays the same.
        Vector3 local = ViewportToLocal(*this, {vp.x, vp.y, 0});
        return {t.position() + q * local, q * Vector3::Forward()};
    }
    // Perspective rays all start at the camera; the point one metre in front only sets the
    // direction.
    Vector3 local = ViewportToLocal(*this, {vp.x, vp.y, 1});
    return {t.position(), (q * local).Normalized()};
}

Ray Camera::ScreenPointToRay(Vector2 screenPoint) const {
    return ViewportPointToRay(ScreenToViewportPoint({screenPoint.x, screenPoint.y, 0}));
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Transform& t = transform();
    Vector3 local = t.rotation().Inverse() * (world - t.position());
    float h = HalfHeight(*this), w = h * aspect();
    float scale = orthographic ? 1.0f : local.z;
    // The reverse of ViewportToLocal, with z kept as the depth in metres. With an orthographic
    // half width of 10, a local x of 5 gives (0.5 + 1) / 2 = 0.75. A point behind the camera has a
    // negative z.
    return {(local.x / (w * scale) + 1) * 0.5f, (local.y / (h * scale) + 1) * 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 vp) const {
    const Transform& t = transform();
    // vp.z is the distance in front of the camera, not a 0..1 depth; in perspective, z 0 gives the
    // camera's own position.
    return t.position() + t.rotation() * ViewportToLocal(*this, vp);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect r = pixelRect();
    // Screen points count from the target's corner, so the viewport's offset comes off first. An
    // empty side gives 0.
    return {r.width > 0 ? (s.x - r.x) / r.width : 0, r.height > 0 ? (s.y - r.y) / r.height : 0,
            s.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 vp) const {
    Rect r = pixelRect();
    return {r.x + vp.x * r.width, r.y + vp.y * r.height, vp.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    return ViewportToScreenPoint(WorldToViewportPoint(world));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(s));
}

Matrix4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // Scale is left at one on purpose: a scaled object must not stretch what its camera sees.
    return Matrix4::TRS(t.position(), t.rotation(), Vector3::One()).Inverse();
}

Matrix4 Camera::projectionMatrix() const {
    if (!orthographic)
        return Matrix4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
    float h = orthographicSize, w = h * aspect();
    return Matrix4::Orthographic(-w, w, -h, h, nearClipPlane, farClipPlane);
}

}  // namespace engine
