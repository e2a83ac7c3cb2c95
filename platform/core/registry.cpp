// The component registry and the field codecs that are not templates.
#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/log.h"
#include "engine/reflect.h"
#include "platform/core/engine.h"

namespace engine {

// Keeps the table of component types and turns JSON into field values. NewType files a type under
// its name and its C++ type; loaders and AddComponent look it up by name, while code holding a C++
// type goes through detail::FindTypeOf. A TypeInfo then leads to its fields and methods, and
// Registry::Call uses the latter to run a method by name. The codecs in the second half read a
// field through a FieldContext: bad input becomes a Fail message and the value being read stays as
// it was.
const FieldInfo* TypeInfo::FindField(std::string_view name) const {
    for (auto& f : fields_)
        if (f.name == name) return &f;
    return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(std::string_view name) const {
    for (auto& m : methods_)
        if (m.name == name) return &m;
    return nullptr;
}

// A function-local static is built on first use, so types can register during static
// initialization whatever the order of the source files.
Registry& Registry::Get() {
    static Registry registry;
    return registry;
}

// The byName_ map owns the TypeInfo and byType_ holds a plain pointer to the same one, so an entry
// must stay in byName_ as long as it is in byType_. The name must not be registered yet, because
// emplace does not replace an existing entry.
TypeInfo& Registry::NewType(std::string name, const std::type_info& t) {
    auto info = std::make_unique<TypeInfo>();
    info->name_ = name;
    info->cppType_ = &t;
    // Taken before info is moved into the map; the object itself stays where it is on the heap, so
    // the reference remains good.
    TypeInfo& ref = *info;
    byType_[std::type_index(t)] = &ref;
    byName_.emplace(std::move(name), std::move(info));
    return ref;
}

const TypeInfo* Registry::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::Find(const std::type_info& t) const {
    auto it = byType_.find(std::type_index(t));
    return it == byType_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> Registry::All() const {
    std::vector<const TypeInfo*> out;
    for (auto& [name, info] : byName_)
        out.push_back(info.get());
    return out;
}

// The result says whether the type has such a method. How the guarded call went is not reported to
// the caller.
bool Registry::Call(Component& c, std::string_view method, const MethodArg& arg) {
    const MethodInfo* m = c.type().FindMethod(method);
    if (!m) return false;
    Engine::current().world().Guard(c, [&] { m->call(c, arg); });
    return true;
}

namespace detail {
const TypeInfo* FindTypeOf(const std::type_info& t) {
    const TypeInfo* info = Registry::Get().Find(t);
    if (info) return info;
    // Types made in code only (tests, engine helpers) get a name-only entry.
    static std::map<std::type_index, std::unique_ptr<TypeInfo>> unnamed;
    // The map holds unique_ptrs, so a pointer handed out earlier stays valid when more types are
    // added. These entries are not in the registry, so Find does not return them.
    auto& slot = unnamed[std::type_index(t)];
    if (!slot) {
        slot = std::make_unique<TypeInfo>();
        Registry::SetUnregisteredName(*slot, ComponentTypeName(t), t);
    }
    return slot.get();
}
}  // namespace detail

void Registry::SetUnregisteredName(TypeInfo& info, std::string name, const std::type_info& t) {
    info.name_ = std::move(name);
    info.cppType_ = &t;
}

// A registered name wins. Otherwise the demangled C++ name is used, or the raw one if demangling
// fails: engine::Foo gives Foo, while game::Foo is kept whole.
std::string ComponentTypeName(const std::type_info& t) {
    if (auto it = Registry::Get().byType_.find(std::type_index(t));
        it != Registry::Get().byType_.end() && !it->second->name().empty())
        return it->second->name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : t.name();
    // The demangler returns a malloc buffer that the caller must free; free accepts null, so the
    // failure path needs no test.
    std::free(demangled);
    // Drop namespaces of the engine's own types; the game's namespaces stay.
    if (name.rfind("engine::", 0) == 0) name = name.substr(8);
    return name;
}

// --------------------------------------------------------------------- codecs

namespace detail {
bool NumbersWithin(const Json& written, NumberRange range) {
    // A float field holds 0.01 as 0.00999999977: its ends are compared as floats too.
    if (written.is_number_float()) {
        const double v = written.get<double>();
        return !std::isnan(v) && static_cast<float>(v) >= static_cast<float>(range.lo) &&
               static_cast<float>(v) <= static_cast<float>(range.hi);
    }
    if (written.is_number()) return range.Contains(written.get<double>());
    // Lists and objects are checked down to their leaves, which also covers the wrapped form of a
    // quaternion. An empty list passes.
    if (written.is_array() || written.is_object())
        return std::all_of(written.begin(), written.end(),
                           [&](const Json& v) { return NumbersWithin(v, range); });
    return !written.is_null();  // a non-finite float is written as null
}

std::string RangeText(NumberRange range) {
    auto text = [](double v) {
        // Whole numbers go through an integer because {:g} keeps six digits and would print
        // 1000000 as 1e+06. From 1e15 up, and for infinity, {:g} is used, which also keeps the
        // cast in range.
        if (v == std::trunc(v) && std::fabs(v) < 1e15) return fmt::format("{}", int64_t(v));
        return fmt::format("{:g}", v);
    };
    return text(range.lo) + " to " + text(range.hi);
}
}  // namespace detail

bool ReadNumbers(const Json& j, float* out, size_t n, FieldContext& ctx) {
    if (!j.is_array() || j.size() != n ||
        !std::all_of(j.begin(), j.end(), [](const Json& v) { return v.is_number(); })) {
        ctx.Fail(fmt::format("expected a list of {} numbers", n));
        return false;
    }
    ENGINE_ASSERT(n <= 4, "ReadNumbers reads up to four numbers");
    // Values are collected here first, so out is either filled completely or left untouched.
    float values[4];
    for (size_t i = 0; i < n; ++i)
        if (!detail::JsonAs(j[i], values[i])) {
            ctx.Fail(
                fmt::format("expected a list of {} numbers, each within the range of a "
                            "32-bit float",
                            n));
            return false;
        }
    std::copy(values, values + n, out);
    return true;
}

void FieldCodec<Color>::Read(Color& v, const Json& j, FieldContext& ctx) {
    if (j.is_string()) {
        std::string s = j.get<std::string>();
        // Seven characters are # and three byte pairs, nine add the alpha pair. Checking the
        // digits here means stoi below cannot throw.
        bool hex = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
                   s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!hex) return ctx.Fail("expected \"#rrggbb\", \"#rrggbbaa\" or [r, g, b(, a)]");
        // For "#ff8000" this gives 255/255 = 1, 128/255 = about 0.502 and 0, with alpha 1 as there
        // is no fourth pair.
        auto byte = [&](size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16) / 255.0f; };
        v = {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
        return;
    }
    if (j.is_array() && j.size() == 3) {
        float c[3];
        if (ReadNumbers(j, c, 3, ctx)) v = {c[0], c[1], c[2], 1};
        return;
    }
    float c[4];
    if (ReadNumbers(j, c, 4, ctx)) v = {c[0], c[1], c[2], c[3]};
}

void FieldCodec<Quaternion>::Read(Quaternion& v, const Json& j, FieldContext& ctx) {
    if (j.is_object() && j.contains("quaternion") && j.size() == 1) {
        float q[4];
        if (ReadNumbers(j["quaternion"], q, 4, ctx))
            v = Quaternion{q[0], q[1], q[2], q[3]}.Normalized();
        return;
    }
    // Anything else must be three Euler angles. They are written through &e.x, which needs x, y
    // and z to be adjacent floats in Vector3.
    Vector3 e;
    if (ReadNumbers(j, &e.x, 3, ctx)) v = Quaternion::Euler(e);
}

void FieldCodec<LayerMask>::Read(LayerMask& v, const Json& j, FieldContext& ctx) {
    if (j.is_number_integer()) {
        uint32_t bits = 0;
        if (!detail::JsonAs(j, bits))
            return ctx.Fail(
                "expected a list of layer names, or the bits as a whole number from "
                "0 to 4294967295");
        v.bits = bits;
        return;
    }
    if (!j.is_array()) return ctx.Fail("expected a list of layer names");
    // Gathered apart from v, so one bad entry leaves the old mask alone. Entries may be names or
    // indices: [0, 3] gives 1 | 8 = 9, repeats change nothing, and an empty list gives an empty
    // mask.
    uint32_t bits = 0;
    for (const Json& n : j) {
        int layer = -1;
        if (n.is_string())
            layer = Layers::NameToIndex(n.get<std::string>());
        else if (!detail::JsonAs(n, layer))
            layer = -1;
        if (layer < 0 || layer >= Layers::kCount)
            return ctx.Fail("unknown layer " +
                            (n.is_string() || n.is_number() ? n.dump() : std::string("entry")));
        bits |= 1u << layer;
    }
    v.bits = bits;
}

Json FieldCodec<LayerMask>::Write(const LayerMask& v) {
    Json out = Json::array();
    for (int i = 0; i < Layers::kCount; ++i)
        if (v.Contains(i)) {
            // A layer without a name is written as its index, which Read accepts as well, so no
            // set bit is lost on the way out.
            const std::string& n = Layers::IndexToName(i);
            out.push_back(n.empty() ? Json(i) : Json(n));
        }
    return out;
}

}  // namespace engine
