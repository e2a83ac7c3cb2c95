// The component registry: each component type declares its scene-file fields and its
// named operations once, in a static Reflect block next to the class:
//
//     void CountDown13::Reflect(engine::TypeBuilder<CountDown13>& t) {
//         t.Field("timeLeft", &CountDown13::timeLeft, "Start time, seconds");
//         t.Field("text", &CountDown13::text);
//         t.Method("Restart", &CountDown13::Restart);
//     }
//
// and one central list (game/RegisterTypes.cpp) registers every type by name. The scene
// loader, delayed calls by name, widget event bindings and --list-components use only this.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

#include "engine/layers.h"
#include "engine/scene.h"

namespace engine {

using Json = nlohmann::json;

// What a field reader can ask of the scene loader: where it is (for error messages) and a
// way to resolve object paths once every object of the file exists.
class FieldContext {
  public:
    virtual ~FieldContext() = default;
    // Reports bad data in the current field; the loader adds file, object and field.
    virtual void Fail(std::string message) = 0;
    // Calls `bind` with the object at `path` once the whole scene (or prefab) exists; the
    // path is relative to the scene root, or to the prefab root inside a prefab.
    virtual void ResolveObject(std::string path, std::function<void(SceneObject*)> bind) = 0;
};

// Argument of an operation called by name (delayed calls pass none; widget events may
// pass one constant).
using MethodArg = std::variant<std::monostate, bool, int, float, std::string>;

// The numbers a field takes, ends included. A field holding numbers (a number, a vector,
// a colour, a list of numbers, ...) takes a value only when every number in it lies in its
// range: its own where its meaning gives one (TypeBuilder::Range), else the default bound
// below, so that no scene value can reach a float's extremes.
struct NumberRange {
    double lo = 0, hi = 0;
    bool Contains(double v) const { return v >= lo && v <= hi; }  // false for NaN
};
inline constexpr NumberRange kDefaultNumberRange{-1e6, 1e6};

struct FieldInfo {
    std::string name;
    std::string typeName;  // as --list-components shows it: "float", "object", "Text", ...
    std::string doc;
    // Set for fields that hold numbers: the range every one of them must lie in.
    std::optional<NumberRange> range;
    std::function<void(Component&, const Json&, FieldContext&)> read;
    std::function<Json(const Component&)> write;
    // A single reference (object, transform or component); `required` ones must be set by
    // the scene, and the loader reports those left unset.
    bool reference = false;
    bool required = false;
    // Where the Ref at `ref` sits in this field of `c`: 0 the field itself, i + 1 element i
    // of a list, -1 not here. Set for fields that can hold references.
    std::function<int(const Component& c, const void* ref)> findRef;
};

struct MethodInfo {
    std::string name;
    std::string argType;  // "" for none
    std::function<void(Component&, const MethodArg&)> call;
};

class TypeInfo {
  public:
    const std::string& name() const { return name_; }
    const std::vector<FieldInfo>& fields() const { return fields_; }
    const std::vector<MethodInfo>& methods() const { return methods_; }
    const FieldInfo* FindField(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;
    std::unique_ptr<Component> Create() const { return factory_(); }
    uint8_t hooks() const { return hooks_->bits; }
    const detail::HookTable& hookTable() const { return *hooks_; }
    const std::type_info& cppType() const { return *cppType_; }

  private:
    template <class T>
    friend class TypeBuilder;
    friend class Registry;

  protected:
    std::string name_;
    std::vector<FieldInfo> fields_;
    std::vector<MethodInfo> methods_;
    std::function<std::unique_ptr<Component>()> factory_;
    const detail::HookTable* hooks_ = &detail::kNoHooks;
    const std::type_info* cppType_ = nullptr;
};

// ------------------------------------------------------------------ field codecs
// FieldCodec<V> reads a V from a scene file value and writes it back. Specialise it for new
// field types; enums give their names through EnumNames<E>.

template <class E>
struct EnumNames;  // static constexpr std::array<std::pair<E, const char*>, N> kNames;

template <class V, class = void>
struct FieldCodec;

namespace detail {
// A JSON value as V when it is one and fits, else false and `out` untouched: true or false
// for bool; a whole number within V's range for integers (4294967296 is no int); a number
// within the type's finite range for floats (1e300 is no float); a string.
template <class V>
bool JsonAs(const Json& j, V& out) {
    if constexpr (std::is_same_v<V, bool>) {
        if (!j.is_boolean()) return false;
        out = j.get<bool>();
    } else if constexpr (std::is_integral_v<V>) {
        if (j.is_number_unsigned()) {
            uint64_t u = j.get<uint64_t>();
            if (!std::in_range<V>(u)) return false;
            out = static_cast<V>(u);
        } else if (j.is_number_integer()) {
            int64_t i = j.get<int64_t>();
            if (!std::in_range<V>(i)) return false;
            out = static_cast<V>(i);
        } else {
            return false;
        }
    } else if constexpr (std::is_floating_point_v<V>) {
        if (!j.is_number()) return false;
        double d = j.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<V>::max()))
            return false;
        out = static_cast<V>(d);
    } else {
        static_assert(std::is_same_v<V, std::string>, "JsonAs reads bool, numbers and strings");
        if (!j.is_string()) return false;
        out = j.get<std::string>();
    }
    return true;
}
}  // namespace detail

namespace detail {
// Whether a field of type V holds numbers that a range bounds (truth values, enums, layer
// masks, text and references do not). Types with number parts declared in other headers
// specialise it there.
template <class V>
struct HoldsNumbers : std::bool_constant<std::is_arithmetic_v<V> && !std::is_same_v<V, bool>> {};
template <>
struct HoldsNumbers<Vector2> : std::true_type {};
template <>
struct HoldsNumbers<Vector3> : std::true_type {};
template <>
struct HoldsNumbers<Color> : std::true_type {};
template <class V>
struct HoldsNumbers<std::vector<V>> : HoldsNumbers<V> {};

// Whether every number in `written` (a value as its codec writes it) lies in `range`.
bool NumbersWithin(const Json& written, NumberRange range);
// "0 to 1000000", "0.01 to 60", "-1e+30 to 1e+30".
std::string RangeText(NumberRange range);

// A field context that notes whether the codec reported a problem.
class FailWatch final : public FieldContext {
  public:
    explicit FailWatch(FieldContext& inner) : inner_(inner) {}
    void Fail(std::string message) override {
        failed = true;
        inner_.Fail(std::move(message));
    }
    void ResolveObject(std::string path, std::function<void(SceneObject*)> bind) override {
        inner_.ResolveObject(std::move(path), std::move(bind));
    }
    bool failed = false;

  private:
    FieldContext& inner_;
};
}  // namespace detail

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_arithmetic_v<V>>> {
    static const char* Name() {
        if constexpr (std::is_same_v<V, bool>)
            return "bool";
        else if constexpr (std::is_integral_v<V>)
            return "int";
        else
            return "float";
    }
    static void Read(V& v, const Json& j, FieldContext& ctx) {
        if (detail::JsonAs(j, v)) return;
        if constexpr (std::is_same_v<V, bool>) {
            ctx.Fail("expected true or false");
        } else if constexpr (std::is_integral_v<V>) {
            if (!j.is_number_integer()) return ctx.Fail("expected a whole number");
            ctx.Fail("expected a whole number from " +
                     std::to_string(std::numeric_limits<V>::min()) + " to " +
                     std::to_string(std::numeric_limits<V>::max()));
        } else {
            if (!j.is_number()) return ctx.Fail("expected a number");
            ctx.Fail("expected a number within the range of a " + std::to_string(sizeof(V) * 8) +
                     "-bit float");
        }
    }
    static Json Write(const V& v) { return v; }
};

template <>
struct FieldCodec<std::string> {
    static const char* Name() { return "string"; }
    static void Read(std::string& v, const Json& j, FieldContext& ctx) {
        if (!j.is_string()) return ctx.Fail("expected a string");
        v = j.get<std::string>();
    }
    static Json Write(const std::string& v) { return v; }
};

// Reads a fixed-length array of numbers into `out`; false (after Fail) when it is not one.
bool ReadNumbers(const Json& j, float* out, size_t n, FieldContext& ctx);

template <>
struct FieldCodec<Vector2> {
    static const char* Name() { return "vector2"; }
    static void Read(Vector2& v, const Json& j, FieldContext& ctx) { ReadNumbers(j, &v.x, 2, ctx); }
    static Json Write(const Vector2& v) { return Json::array({v.x, v.y}); }
};

template <>
struct FieldCodec<Vector3> {
    static const char* Name() { return "vector3"; }
    static void Read(Vector3& v, const Json& j, FieldContext& ctx) { ReadNumbers(j, &v.x, 3, ctx); }
    static Json Write(const Vector3& v) { return Json::array({v.x, v.y, v.z}); }
};

template <>
struct FieldCodec<Color> {
    static const char* Name() { return "color"; }
    // [r, g, b], [r, g, b, a] (0..1) or "#rrggbb" / "#rrggbbaa".
    static void Read(Color& v, const Json& j, FieldContext& ctx);
    static Json Write(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <>
struct FieldCodec<Quaternion> {
    static const char* Name() { return "rotation"; }
    // Euler angles [x, y, z] in degrees, or {"quaternion": [x, y, z, w]}.
    static void Read(Quaternion& v, const Json& j, FieldContext& ctx);
    static Json Write(const Quaternion& v) {
        Vector3 e = v.EulerAngles();
        return Json::array({e.x, e.y, e.z});
    }
};

template <>
struct FieldCodec<LayerMask> {
    static const char* Name() { return "layers"; }
    // A list of layer names, or a whole number holding the bits.
    static void Read(LayerMask& v, const Json& j, FieldContext& ctx);
    static Json Write(const LayerMask& v);
};

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static const char* Name() { return "enum"; }
    static void Read(E& v, const Json& j, FieldContext& ctx) {
        if (j.is_string()) {
            for (auto& [value, name] : EnumNames<E>::kNames)
                if (j.get<std::string>() == name) return void(v = value);
        }
        std::string names;
        for (auto& [value, name] : EnumNames<E>::kNames)
            names += std::string(names.empty() ? "" : ", ") + '"' + name + '"';
        ctx.Fail("expected one of " + names);
    }
    static Json Write(const E& v) {
        for (auto& [value, name] : EnumNames<E>::kNames)
            if (value == v) return name;
        return static_cast<int>(v);
    }
};

namespace detail {
// Which fields hold references, and where a given Ref sits in one (FieldInfo::findRef).
template <class V>
struct RefSlot {
    static constexpr bool kHoldsRefs = false, kIsRef = false;
    static int Find(const V&, const void*) { return -1; }
};
template <class T>
struct RefSlot<Ref<T>> {
    static constexpr bool kHoldsRefs = true, kIsRef = true;
    static int Find(const Ref<T>& r, const void* ref) { return &r == ref ? 0 : -1; }
};
template <class V>
struct RefSlot<std::vector<V>> {
    static constexpr bool kHoldsRefs = RefSlot<V>::kHoldsRefs, kIsRef = false;
    static int Find(const std::vector<V>& list, const void* ref) {
        for (size_t i = 0; i < list.size(); ++i)
            if (RefSlot<V>::Find(list[i], ref) >= 0) return static_cast<int>(i) + 1;
        return -1;
    }
};
}  // namespace detail

template <class V>
struct FieldCodec<std::vector<V>> {
    static std::string Name() { return std::string("list of ") + FieldCodec<V>::Name(); }
    // A list of numbers with a bad element is one problem, and the field keeps what it had.
    static void Read(std::vector<V>& v, const Json& j, FieldContext& ctx) {
        if (!j.is_array()) return ctx.Fail("expected a list");
        if constexpr (!detail::HoldsNumbers<V>::value) {
            // References (and bindings) resolve into the list's own elements, and report
            // through `ctx`, once the whole file is read.
            v.clear();
            v.resize(j.size());
            for (size_t i = 0; i < j.size(); ++i)
                FieldCodec<V>::Read(v[i], j[i], ctx);
        } else {
            std::vector<V> out(j.size());
            for (size_t i = 0; i < j.size(); ++i) {
                detail::FailWatch watch(ctx);
                FieldCodec<V>::Read(out[i], j[i], watch);
                if (watch.failed) return;
            }
            v = std::move(out);
        }
    }
    static Json Write(const std::vector<V>& v) {
        Json out = Json::array();
        for (auto& e : v)
            out.push_back(FieldCodec<V>::Write(e));
        return out;
    }
};

// Short name of a component type for messages and --list-components.
std::string ComponentTypeName(const std::type_info& t);

// References: an object path (relative to the scene root), or null. A component reference
// names the object; the first component of the field's type on it is taken.
template <class T>
struct FieldCodec<Ref<T>> {
    static std::string Name() {
        if constexpr (std::is_same_v<T, SceneObject>)
            return "object";
        else if constexpr (std::is_same_v<T, Transform>)
            return "transform";
        else
            return ComponentTypeName(typeid(T));
    }
    static void Read(Ref<T>& v, const Json& j, FieldContext& ctx) {
        v = nullptr;
        if (j.is_null()) return;
        if (!j.is_string()) return ctx.Fail("expected an object path or null");
        std::string path = j.get<std::string>();
        // The Ref lives in a component the loader keeps alive until binding runs.
        ctx.ResolveObject(path, [&v, &ctx, path](SceneObject* o) {
            (void)ctx;  // only the component case reports through it
            if constexpr (std::is_same_v<T, SceneObject>) {
                v = o;
            } else if constexpr (std::is_same_v<T, Transform>) {
                v = &o->transform();
            } else {
                T* c = o->GetComponent<T>();
                if (!c) return ctx.Fail("object \"" + path + "\" has no " + Name());
                v = c;
            }
        });
    }
    static Json Write(const Ref<T>& v) {
        T* p = v.get();
        if (!p) return nullptr;
        if constexpr (std::is_same_v<T, SceneObject>)
            return p->path();
        else if constexpr (std::is_same_v<T, Transform>)
            return p->object().path();
        else
            return p->object().path();
    }
};

// ------------------------------------------------------------------ type builder

template <class T>
class TypeBuilder {
  public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}

    // A public field (settable from scene files). `member` may belong to a base of T.
    template <class M, class B>
    requires std::is_base_of_v<B, T> TypeBuilder& Field(std::string name, M B::*member,
                                                        std::string doc = "") {
        return FieldAt<M>(
            std::move(name), [member](auto& c) -> auto& { return c.*member; }, std::move(doc));
    }

    // Bounds the field added last (it holds numbers): every number in a value a scene gives
    // it must lie from `lo` to `hi`, else the value is a load error naming the range and the
    // field keeps what it had. Fields that declare none take kDefaultNumberRange.
    TypeBuilder& Range(double lo, double hi) {
        ENGINE_ASSERT(!info_.fields_.empty() && rangedRead_,
                      "only a field that holds numbers has a range");
        ENGINE_ASSERT(lo <= hi, "a range runs from its low end to its high end");
        FieldInfo& f = info_.fields_.back();
        f.range = NumberRange{lo, hi};
        f.read = rangedRead_(*f.range);
        return *this;
    }

    // A public field reached through `access`, a callable taking `T&` or `const T&` and
    // returning a reference to the value (a generic lambda serves both). Families use it
    // for fields kept in an array, one name per element.
    template <class M, class Access>
    TypeBuilder& FieldAt(std::string name, Access access, std::string doc = "") {
        ENGINE_ASSERT(!info_.FindField(name), "a field name registered twice for one type");
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldCodec<M>::Name();
        f.doc = std::move(doc);
        if constexpr (detail::HoldsNumbers<M>::value) {
            static_assert(!detail::RefSlot<M>::kHoldsRefs, "a field holds numbers or references");
            rangedRead_ = [access](NumberRange range) -> ReadFn {
                return [access, range](Component& c, const Json& j, FieldContext& ctx) {
                    ReadInRange(access(static_cast<T&>(c)), j, ctx, range);
                };
            };
        } else {
            rangedRead_ = nullptr;
            f.read = [access](Component& c, const Json& j, FieldContext& ctx) {
                FieldCodec<M>::Read(access(static_cast<T&>(c)), j, ctx);
            };
        }
        f.write = [access](const Component& c) {
            return FieldCodec<M>::Write(access(static_cast<const T&>(c)));
        };
        f.reference = detail::RefSlot<M>::kIsRef;
        if constexpr (detail::RefSlot<M>::kHoldsRefs)
            f.findRef = [access](const Component& c, const void* ref) {
                return detail::RefSlot<M>::Find(access(static_cast<const T&>(c)), ref);
            };
        info_.fields_.push_back(std::move(f));
        if (rangedRead_) Range(kDefaultNumberRange.lo, kDefaultNumberRange.hi);
        return *this;
    }

    // A public value reached through the type's own accessors rather than a member: `get`
    // takes `const T&` and returns the value, `set` takes `T&` and the value. For values
    // that live elsewhere once the component runs (a body's velocity is the physics
    // world's); not for references, which bind after the whole file is read.
    template <class M, class Get, class Set>
    TypeBuilder& Property(std::string name, Get get, Set set, std::string doc = "") {
        static_assert(!detail::RefSlot<M>::kHoldsRefs, "a reference is a field, not a property");
        ENGINE_ASSERT(!info_.FindField(name), "a field name registered twice for one type");
        FieldInfo f;
        f.name = std::move(name);
        f.typeName = FieldCodec<M>::Name();
        f.doc = std::move(doc);
        auto read = [get, set](NumberRange range) -> ReadFn {
            return [get, set, range](Component& c, const Json& j, FieldContext& ctx) {
                M value = get(static_cast<const T&>(c));
                if constexpr (detail::HoldsNumbers<M>::value) {
                    if (!ReadInRange(value, j, ctx, range)) return;
                } else {
                    FieldCodec<M>::Read(value, j, ctx);
                }
                set(static_cast<T&>(c), value);
            };
        };
        f.read = read(kDefaultNumberRange);
        f.write = [get](const Component& c) {
            return FieldCodec<M>::Write(get(static_cast<const T&>(c)));
        };
        info_.fields_.push_back(std::move(f));
        rangedRead_ = nullptr;
        if constexpr (detail::HoldsNumbers<M>::value) {
            rangedRead_ = read;
            Range(kDefaultNumberRange.lo, kDefaultNumberRange.hi);
        }
        return *this;
    }

    // Marks the reference field added last as one every scene must set: the loader reports
    // it when it is left unset (the scene still loads).
    TypeBuilder& Required() {
        ENGINE_ASSERT(!info_.fields_.empty() && info_.fields_.back().reference,
                      "only a reference field can be required");
        info_.fields_.back().required = true;
        return *this;
    }

    // An operation callable by name (delayed calls, widget events): no argument, or one
    // bool / int / float / string.
    template <class B>
    requires std::is_base_of_v<B, T> TypeBuilder& Method(std::string name, void (B::*fn)()) {
        MethodInfo m;
        m.name = std::move(name);
        m.call = [fn](Component& c, const MethodArg&) { (static_cast<T&>(c).*fn)(); };
        info_.methods_.push_back(std::move(m));
        return *this;
    }
    template <class B, class A>
    requires std::is_base_of_v<B, T> TypeBuilder& Method(std::string name, void (B::*fn)(A)) {
        using Arg = std::decay_t<A>;
        MethodInfo m;
        m.name = std::move(name);
        m.argType = FieldCodec<Arg>::Name();
        m.call = [fn](Component& c, const MethodArg& a) {
            (static_cast<T&>(c).*fn)(ArgAs<Arg>(a));
        };
        info_.methods_.push_back(std::move(m));
        return *this;
    }

  private:
    using ReadFn = std::function<void(Component&, const Json&, FieldContext&)>;

    // Reads a value into `slot` when the codec takes it and every number in it lies in
    // `range`; otherwise reports the problem and leaves `slot` as it was.
    template <class M>
    static bool ReadInRange(M& slot, const Json& j, FieldContext& ctx, NumberRange range) {
        M value = slot;
        detail::FailWatch watch(ctx);
        FieldCodec<M>::Read(value, j, watch);
        if (watch.failed) return false;
        if (!detail::NumbersWithin(FieldCodec<M>::Write(value), range)) {
            if constexpr (std::is_integral_v<M>)
                ctx.Fail("expected a whole number from " + detail::RangeText(range));
            else if constexpr (std::is_arithmetic_v<M>)
                ctx.Fail("expected a number from " + detail::RangeText(range));
            else
                ctx.Fail("expected every number in it from " + detail::RangeText(range));
            return false;
        }
        slot = std::move(value);
        return true;
    }

    template <class Arg>
    static Arg ArgAs(const MethodArg& a) {
        if (auto* v = std::get_if<Arg>(&a)) return *v;
        if constexpr (std::is_arithmetic_v<Arg>) {
            if (auto* i = std::get_if<int>(&a)) return static_cast<Arg>(*i);
            if (auto* f = std::get_if<float>(&a)) return static_cast<Arg>(*f);
            if (auto* b = std::get_if<bool>(&a)) return static_cast<Arg>(*b);
        }
        return Arg{};
    }
    TypeInfo& info_;
    // Makes the reader of the field added last for a range; null when it holds no numbers.
    std::function<ReadFn(NumberRange)> rangedRead_;
};

// ------------------------------------------------------------------ the registry

class Registry {
  public:
    static Registry& Get();

    // Registers T under `name`; T has `static void Reflect(TypeBuilder<T>&)`.
    // Registering a name twice keeps the first.
    template <class T>
    void Add(std::string name) {
        if (Find(name)) return;
        TypeInfo& info = NewType(std::move(name), typeid(T));
        info.factory_ = [] { return std::unique_ptr<Component>(new T()); };
        info.hooks_ = &detail::kHooksOf<T>;
        TypeBuilder<T> builder(info);
        T::Reflect(builder);
    }

    const TypeInfo* Find(std::string_view name) const;
    const TypeInfo* Find(const std::type_info& t) const;
    // Every type, sorted by name.
    std::vector<const TypeInfo*> All() const;
    // Calls a registered operation of `c` by name; false when it has none of that name.
    static bool Call(Component& c, std::string_view method, const MethodArg& arg = {});

    // Names a type that was never registered (made in code only).
    static void SetUnregisteredName(TypeInfo& info, std::string name, const std::type_info& t);

  private:
    friend std::string ComponentTypeName(const std::type_info& t);
    TypeInfo& NewType(std::string name, const std::type_info& t);
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName_;
    std::map<std::type_index, TypeInfo*> byType_;
};

}  // namespace engine
