// The OBJ reader and the models it makes: polygons become clockwise triangles in the game's
// left-handed world.
#include "platform/media/obj_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

#include "platform/media/asset_cache.h"

namespace engine {

namespace {

// A vector of no length comes back as it is instead of being divided by zero; a triangle without
// area gets such a normal.
Vector3 Normalised(Vector3 v) {
    float len = std::sqrt(Dot(v, v));
    return len > 0 ? v * (1.0f / len) : v;
}

// One index of a corner: 1-based, or negative from the end of the list read so far; 0 when
// the part is empty (absent). False when it is not a whole number or names no element: any
// number of digits is read exactly, so 4294967297 is past the end, not 1.
bool ReadIndex(std::string_view part, size_t count, size_t& out) {
    out = 0;
    if (part.empty()) return true;
    const bool negative = part.front() == '-';
    if (negative) part.remove_prefix(1);
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
    if (ec != std::errc() || end != part.data() + part.size() || v == 0 || v > count) return false;
    out = negative ? count - v + 1 : v;
    return true;
}

// One "v/vt/vn" corner of an OBJ face ("v", "v/vt", "v//vn"); `out` gets 1-based indices into
// the positions, uvs and normals read so far, 0 for an absent uv or normal.
bool ReadCorner(std::string_view token, const size_t counts[3], size_t out[3]) {
    out[0] = out[1] = out[2] = 0;
    for (int k = 0; k < 3; ++k) {
        const size_t slash = token.find('/');
        if (!ReadIndex(token.substr(0, slash), counts[k], out[k])) return false;
        if (slash == std::string_view::npos) return out[0] != 0;
        token.remove_prefix(slash + 1);
    }
    return false;  // a fourth part
}

}  // namespace

bool ParseObj(const std::string& text, const std::string& name, Mesh& out, std::string& error) {
    std::vector<Vector3> positions, normals;
    std::vector<Vector2> uvs;
    std::map<std::tuple<size_t, size_t, size_t>, uint32_t> corners;
    std::vector<bool> hasNormal;
    std::vector<Color> colors;  // one per position, white where the file gives none
    bool anyColor = false;
    Mesh m;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        auto fail = [&](const char* what) {
            error = name + ":" + std::to_string(number) + ": " + what;
            return false;
        };
        if (kind == "v" || kind == "vn") {
            Vector3 p;
            if (!(in >> p.x >> p.y >> p.z)) return fail("expected three numbers");
            p.z = -p.z;  // OBJ files are right-handed; the game's world is left-handed
            (kind == "v" ? positions : normals).push_back(p);
            if (kind == "v") {
                // A position may carry a colour: "v x y z r g b", each 0..1.
                Color c;
                if (in >> c.r) {
                    if (!(in >> c.g >> c.b)) return fail("expected three numbers of colour");
                    if (std::min({c.r, c.g, c.b}) < 0 || std::max({c.r, c.g, c.b}) > 1)
                        return fail("a colour runs from 0 to 1");
                    anyColor = true;
                }
                colors.push_back(c);
            }
        } else if (kind == "vt") {
            Vector2 t;
            if (!(in >> t.x >> t.y)) return fail("expected two numbers");
            uvs.push_back(t);
        } else if (kind == "f") {
            const size_t counts[3] = {positions.size(), uvs.size(), normals.size()};
            std::vector<uint32_t> face;
            std::string token;
            while (in >> token) {
                size_t c[3];
                if (!ReadCorner(token, counts, c)) return fail("bad face corner");
                auto [it, added] = corners.try_emplace({c[0], c[1], c[2]},
                                                       static_cast<uint32_t>(m.vertices.size()));
                if (added) {
                    m.vertices.push_back(positions[c[0] - 1]);
                    m.colors.push_back(colors[c[0] - 1]);
                    m.normals.push_back(c[2] ? normals[c[2] - 1] : Vector3{});
                    m.uvs.push_back(c[1] ? uvs[c[1] - 1] : Vector2{});
                    hasNormal.push_back(c[2] != 0);
                }
                face.push_back(it->second);
            }
            if (face.size() < 3) return fail("a face needs three corners");
            // A file's faces are counter-clockwise seen from the front; ours clockwise. Mirroring
            // z leaves the picture as seen, so the order turns round here.
            for (size_t i = 1; i + 1 < face.size(); ++i)
                m.indices.insert(m.indices.end(), {face[0], face[i + 1], face[i]});
        }
    }
    if (m.indices.empty()) {
        error = name + ": no faces";
        return false;
    }
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const uint32_t* t = &m.indices[i];
        Vector3 n = Normalised(
            Cross(m.vertices[t[1]] - m.vertices[t[0]], m.vertices[t[2]] - m.vertices[t[0]]));
        for (int k = 0; k < 3; ++k)
            if (!hasNormal[t[k]]) m.normals[t[k]] = n;
    }
    if (!anyColor) m.colors.clear();
    out = std::move(m);
    return true;
}

std::shared_ptr<const Model> Model::Load(std::string_view contentPath) {
    // One cache serves all calls. The function given to it reads and parses a single file, and
    // returns null with `error` set when either step fails.
    static AssetCache<const Model> cache([](const std::filesystem::path& file,
                                            std::string_view path,
                                            std::string& error) -> std::shared_ptr<const Model> {
        std::string text;
        if (!ReadWholeFile(file, text, error)) return nullptr;
        Mesh mesh;
        // The content path serves as the name, so parse errors show the path as the game wrote it.
        if (!ParseObj(text, std::string(path), mesh, error)) return nullptr;
        return std::make_shared<const Model>(std::move(mesh), std::string(path));
    });
    return cache.Get(contentPath);
}

void FieldCodec<std::shared_ptr<const Model>>::Read(std::shared_ptr<const Model>& v, const Json& j,
                                                    FieldContext& ctx) {
    // Goes through Load, so a model named in a field comes from the same cache as one loaded by
    // code.
    ReadContentField(v, j, ctx, "a model", Model::Load);
}

Json FieldCodec<std::shared_ptr<const Model>>::Write(const std::shared_ptr<const Model>& v) {
    // No model is written as a JSON null, and any other as its content path, the same text that
    // Load takes.
    if (!v) return nullptr;
    return v->sourcePath();
}

}  // namespace engine
