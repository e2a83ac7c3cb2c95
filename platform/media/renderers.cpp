// Mesh renderers, the sun, the scene environment and 3D text labels.
#include "engine/audio.h"
#include "engine/rendering.h"
#include "engine/ui.h"  // the names of text anchors in scene files
#include "platform/media/media.h"

namespace engine {
namespace {
// The front of MediaSystem's list stands for the whole scene. Null when no T is enlisted, so
// callers must test for it or supply a fallback.
template <class T>
T* FirstLive() {
    auto& live = MediaSystem::Get().Live<T>();
    return live.empty() ? nullptr : live.front();
}
}  // namespace

template <class T>
void ListedComponent<T>::OnEnable() {
    // The cast holds only while T derives from ListedComponent<T>; it enlists the component under
    // its concrete type, where Live<T>() finds it.
    MediaSystem::Get().Enlist(static_cast<T&>(*this));
}

template <class T>
void ListedComponent<T>::OnDisable() {
    // Find may give null: with no media system there is no list to leave.
    if (MediaSystem* m = MediaSystem::Find()) m->Delist(static_cast<T&>(*this));
}

// OnEnable and OnDisable have their bodies only in this file, so each listed type is instantiated
// here; a new one without its own line fails to link.
template class ListedComponent<Camera>;
template class ListedComponent<MeshRenderer>;
template class ListedComponent<TextMesh>;
template class ListedComponent<Light>;
template class ListedComponent<RenderSettings>;
template class ListedComponent<AudioListener>;
template class ListedComponent<ParticleSystem>;
template class ListedComponent<SkidMarks>;

void MeshRenderer::Reflect(TypeBuilder<MeshRenderer>& t) {
    t.Field("mesh", &MeshRenderer::mesh, "box, cylinder, wedge, plane or sphere");
    t.Field("model", &MeshRenderer::model, "content path of an OBJ file drawn in place of mesh");
    t.Field("color", &MeshRenderer::color);
    t.Field("texture", &MeshRenderer::texture, "content path of an image, or null");
    t.Field("tiling", &MeshRenderer::tiling, "[u, v] repeats of the texture across each face");
    t.Field("shader", &MeshRenderer::shader);
    t.Field("castShadows", &MeshRenderer::castShadows);
    t.Field("receiveShadows", &MeshRenderer::receiveShadows);
}

void MeshRenderer::Init() {
    BuildMaterial();
}

// Copies the fields as they are now into a new material. It is const because the const material()
// also builds on first use. It replaces any earlier material, so a reference from material() is
// good only until the next build.
void MeshRenderer::BuildMaterial() const {
    const Shader* s = Shader::Find(shader);
    if (!s) {
        Log::Error("{}: there is no shader \"{}\"; drawing with \"Standard\"", object().path(),
                   shader);
        s = Shader::Find("Standard");
    }
    material_ = std::make_unique<Material>(s);
    material_->SetColor(color);
    if (texture) material_->SetMainTexture(texture);
    // A tiling of 1 by 1 leaves _Tiling unset; [4, 2] is passed as {4, 2, 0, 0}.
    if (tiling.x != 1 || tiling.y != 1) material_->SetVector("_Tiling", {tiling.x, tiling.y, 0, 0});
}

Material& MeshRenderer::material() {
    if (!material_) BuildMaterial();
    return *material_;
}

const Material& MeshRenderer::material() const {
    if (!material_) BuildMaterial();
    return *material_;
}

void Light::Reflect(TypeBuilder<Light>& t) {
    t.Field("color", &Light::color);
    t.Field("intensity", &Light::intensity);
    t.Field("shadows", &Light::shadows, "none, hard or soft");
}

// Null without an enlisted light; with several, only the first in the list counts.
Light* Light::sun() {
    return FirstLive<Light>();
}

void RenderSettings::Reflect(TypeBuilder<RenderSettings>& t) {
    t.Field("ambientColor", &RenderSettings::ambientColor);
    t.Field("skyColor", &RenderSettings::skyColor);
    t.Field("fog", &RenderSettings::fog);
    t.Field("fogColor", &RenderSettings::fogColor);
    t.Field("fogStart", &RenderSettings::fogStart, "metres from the camera");
    t.Field("fogEnd", &RenderSettings::fogEnd, "metres from the camera");
}

const RenderSettings& RenderSettings::current() {
    // Static, so the reference returned stays good when no scene has settings. A reference to a
    // component lasts only as long as that component, so ask again rather than keep it.
    static const RenderSettings defaults;
    const RenderSettings* s = FirstLive<RenderSettings>();
    return s ? *s : defaults;
}

void TextMesh::Reflect(TypeBuilder<TextMesh>& t) {
    t.Field("text", &TextMesh::text);
    t.Field("color", &TextMesh::color);
    t.Field("characterSize", &TextMesh::characterSize, "height of a line, metres");
    t.Field("fontSize", &TextMesh::fontSize, "glyph raster pixels (sharpness)");
    t.Field("anchor", &TextMesh::anchor, "which point of the text sits on the object");
}

}  // namespace engine
