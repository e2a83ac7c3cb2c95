// Shaders by name, shader globals and keywords, materials, and full-screen draws.
#include <algorithm>
#include <deque>

#include "engine/rendering.h"
#include "platform/media/media.h"

namespace engine {
namespace {

// Shaders every renderer has; others are files of content/shaders/ the renderer knows.
constexpr const char* kBuiltinShaders[] = {"Standard", "Unlit", "Text", "Water", "Light"};

// The list is scanned in order and compared as text, so case matters and no temporary string is
// built.
bool Contains(const std::vector<std::string>& list, std::string_view s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}
// Keeps a keyword list free of duplicates and in the order of first enabling, so enabling the same
// keyword twice still needs just one disable.
void AddOnce(std::vector<std::string>& list, std::string_view s) {
    if (!Contains(list, s)) list.emplace_back(s);
}
// A word that is not in the list leaves it unchanged, so disabling a keyword that was never
// enabled is harmless.
void RemoveAll(std::vector<std::string>& list, std::string_view s) {
    std::erase(list, s);
}

// Channels map straight to components (r to x, a to w) with no colour space change, so ToColor
// gives back exactly the same colour.
Vector4 FromColor(Color c) {
    return {c.r, c.g, c.b, c.a};
}
Color ToColor(Vector4 v) {
    return {v.x, v.y, v.z, v.w};
}

}  // namespace

// ------------------------------------------------------------------------- shaders

const Shader* Shader::Find(std::string_view name) {
    // Shader objects live for the run, so materials may keep plain pointers to them.
    static std::deque<Shader> known;
    // Known names are answered first, so asking twice for one name returns the same pointer.
    // Failed lookups are not remembered, so a later call asks the renderer again.
    for (const Shader& s : known)
        if (s.name() == name) return &s;
    bool builtin = std::find(std::begin(kBuiltinShaders), std::end(kBuiltinShaders), name) !=
                   std::end(kBuiltinShaders);
    // A built-in name succeeds even with no engine or renderer; any other name must be confirmed
    // by the renderer. Checking that an engine exists comes first because Get() works on the
    // current one.
    if (!builtin) {
        RenderBackend* r = Engine::exists() ? MediaSystem::Get().renderer() : nullptr;
        if (!r || !r->HasShader(name)) return nullptr;
    }
    // Growing a deque at its end leaves references to its elements valid; a vector would move the
    // shaders and break the pointers handed out earlier.
    return &known.emplace_back(std::string(name));
}

// Without a renderer nothing can refuse the shader, so the answer is true, and game logic takes
// the same branch as on a capable display.
bool Shader::isSupported() const {
    RenderBackend* r = MediaSystem::Get().renderer();
    return !r || r->SupportsShader(name_);
}

void Shader::SetGlobalFloat(std::string_view name, float value) {
    SetGlobalVector(name, {value, 0, 0, 0});
}
// Floats, vectors and colours share this one map, so setting a name again replaces its value
// whichever setter wrote it before.
void Shader::SetGlobalVector(std::string_view name, Vector4 value) {
    auto& v = MediaSystem::Get().globals().vectors;
    v.insert_or_assign(std::string(name), value);
}
void Shader::SetGlobalColor(std::string_view name, Color value) {
    SetGlobalVector(name, FromColor(value));
}
float Shader::GetGlobalFloat(std::string_view name) {
    return GetGlobalVector(name).x;
}
Vector4 Shader::GetGlobalVector(std::string_view name) {
    auto& v = MediaSystem::Get().globals().vectors;
    // The map's comparator accepts a string_view, so reading needs no temporary string. A name
    // never set reads as zero.
    auto it = v.find(name);
    return it == v.end() ? Vector4{} : it->second;
}
void Shader::EnableKeyword(std::string_view keyword) {
    AddOnce(MediaSystem::Get().globals().keywords, keyword);
}
void Shader::DisableKeyword(std::string_view keyword) {
    RemoveAll(MediaSystem::Get().globals().keywords, keyword);
}
bool Shader::IsKeywordEnabled(std::string_view keyword) {
    return Contains(MediaSystem::Get().globals().keywords, keyword);
}

bool SupportsImageEffects() {
    RenderBackend* r = MediaSystem::Get().renderer();
    return !r || r->SupportsImageEffects();
}

// ----------------------------------------------------------------------- materials

Material::Material(const Shader* shader) : shader_(shader) {}

// Finds or adds the property, then stamps it with the new kind. A name thus has one entry, and the
// last setter decides which getters see a value. Use the returned reference at once, before
// another property is added.
Material::Property& Material::Slot(std::string_view name, Kind kind) {
    for (Property& p : properties_)
        if (p.name == name) {
            p.kind = kind;
            return p;
        }
    Property& p = properties_.emplace_back();
    p.name = name;
    p.kind = kind;
    return p;
}

const Material::Property* Material::FindProperty(std::string_view name) const {
    for (const Property& p : properties_)
        if (p.name == name) return &p;
    return nullptr;
}

void Material::SetFloat(std::string_view name, float value) {
    Slot(name, Kind::Float).f = value;
}
void Material::SetVector(std::string_view name, Vector4 value) {
    Slot(name, Kind::Vector).v = value;
}
// A colour is stored as a vector, so GetVector and GetColor both read it.
void Material::SetColor(std::string_view name, Color value) {
    SetVector(name, FromColor(value));
}
void Material::SetTexture(std::string_view name, std::shared_ptr<Texture> texture) {
    Slot(name, Kind::Texture).texture = std::move(texture);
}
float Material::GetFloat(std::string_view name) const {
    const Property* p = FindProperty(name);
    // A float read accepts a vector too and takes its x: after SetVector with (3, 1, 0, 0) it
    // gives 3. The reverse does not hold, since GetVector on a float property gives zero.
    return p && p->kind == Kind::Float ? p->f : p && p->kind == Kind::Vector ? p->v.x : 0.0f;
}
Vector4 Material::GetVector(std::string_view name) const {
    const Property* p = FindProperty(name);
    return p && p->kind == Kind::Vector ? p->v : Vector4{};
}
Color Material::GetColor(std::string_view name) const {
    const Property* p = FindProperty(name);
    // A missing property, or one of another kind, reads as transparent black.
    return p && p->kind == Kind::Vector ? ToColor(p->v) : Color{0, 0, 0, 0};
}
std::shared_ptr<Texture> Material::GetTexture(std::string_view name) const {
    const Property* p = FindProperty(name);
    return p && p->kind == Kind::Texture ? p->texture : nullptr;
}
bool Material::HasProperty(std::string_view name) const {
    return FindProperty(name) != nullptr;
}

// These keywords belong to this material alone; the shader-wide ones live in the engine's globals,
// and neither list looks at the other.
void Material::EnableKeyword(std::string_view keyword) {
    AddOnce(keywords_, keyword);
}
void Material::DisableKeyword(std::string_view keyword) {
    RemoveAll(keywords_, keyword);
}
bool Material::IsKeywordEnabled(std::string_view keyword) const {
    return Contains(keywords_, keyword);
}

// ------------------------------------------------------------------ full-screen draws

namespace Graphics {
namespace {
void Draw(const Texture& source, RenderTexture& destination, const Material* material) {
    // A destination that is not created is skipped quietly, and so is the whole draw when there is
    // no renderer.
    if (!destination.IsCreated()) return;
    if (RenderBackend* r = MediaSystem::Get().renderer()) r->Blit(source, destination, material);
}
}  // namespace

void Blit(const Texture& source, RenderTexture& destination) {
    Draw(source, destination, nullptr);
}
void Blit(const Texture& source, RenderTexture& destination, const Material& material) {
    Draw(source, destination, &material);
}
}  // namespace Graphics

}  // namespace engine
