// Widget events bound in scene files: reading and writing the bindings, and calling them.
#include <fmt/format.h>

#include "engine/log.h"
#include "engine/ui.h"

namespace engine::detail {
namespace {

// Turns the event bindings of a scene file into target, component name, method name and optional
// argument, and later makes the calls they describe. ReadBindings checks names and arguments
// against the type registry at load, and leaves the target to a callback that runs once its path
// is resolved. CallBindings looks the component up again by name on each call, so a binding holds
// no component pointer that could go stale. WriteBindings produces the same JSON fields that
// ReadBindings takes. The component name must equal the type's own name, and the first match on
// the object wins.
Component* FindByTypeName(SceneObject& object, std::string_view type) {
    for (auto& c : object.components())
        if (c->type().name() == type) return c.get();
    return nullptr;
}

// The argument a binding gives, checked against what the operation takes.
bool ReadArgument(const Json& j, const MethodInfo& method, MethodArg& out, FieldContext& ctx) {
    if (method.argType.empty()) {
        ctx.Fail(fmt::format("\"{}\" takes no argument", method.name));
        return false;
    }
    // Only text against non-text is compared with the method's type here; a number or a boolean
    // passes for whatever type is not "string".
    bool wantsText = method.argType == "string";
    if (wantsText != j.is_string() || !(j.is_string() || j.is_number() || j.is_boolean())) {
        ctx.Fail(fmt::format("\"{}\" takes an argument of type {}", method.name, method.argType));
        return false;
    }
    // The JSON value picks the type stored: 3 becomes an int, 3.5 a float and true a bool. An
    // integer that does not fit an int fails and is not retried as a float.
    int i = 0;
    float f = 0;
    if (j.is_string())
        out = j.get<std::string>();
    else if (j.is_boolean())
        out = j.get<bool>();
    else if (j.is_number_integer() && detail::JsonAs(j, i))
        out = i;
    else if (!j.is_number_integer() && detail::JsonAs(j, f))
        out = f;
    else
        return ctx.Fail(fmt::format("the argument of \"{}\" is out of range", method.name)), false;
    return true;
}

std::string Describe(const EventBinding& b) {
    return fmt::format("{}.{}", b.component, b.method);
}

}  // namespace

void ReadBindings(std::vector<EventBinding>& out, const Json& j, FieldContext& ctx) {
    out.clear();
    if (j.is_null()) return;
    if (!j.is_array()) return ctx.Fail("expected a list of {target, component, method}");
    out.resize(j.size());  // sized once: the bindings below keep pointers into it
    for (size_t i = 0; i < j.size(); ++i) {
        const Json& e = j[i];
        // The is_object() test must come first, since the entry may be a bare number or string;
        // the reads below rely on all three checks.
        auto text = [&](const char* key) {
            return e.is_object() && e.contains(key) && e[key].is_string();
        };
        if (!text("target") || !text("component") || !text("method"))
            return ctx.Fail(fmt::format(
                "binding {} needs \"target\", \"component\" and \"method\" as strings", i));
        EventBinding& b = out[i];
        b.component = e["component"].get<std::string>();
        b.method = e["method"].get<std::string>();
        const TypeInfo* type = Registry::Get().Find(b.component);
        if (!type) return ctx.Fail(fmt::format("there is no component type \"{}\"", b.component));
        const MethodInfo* method = type->FindMethod(b.method);
        if (!method)
            return ctx.Fail(fmt::format("{} has no operation \"{}\"", b.component, b.method));
        // ReadArgument has already reported the failure. With no "argument" key, b.argument stays
        // empty and the event's own value is passed at call time.
        if (e.contains("argument") && !ReadArgument(e["argument"], *method, b.argument, ctx))
            return;
        std::string path = e["target"].get<std::string>();
        // `path` is captured by copy because the local string ends with this pass of the loop,
        // while `b` is an element of `out` and outlives it. The target is set only if the object
        // has the component, so a failed check leaves it null.
        ctx.ResolveObject(path, [&b, &ctx, path](SceneObject* o) {
            if (!FindByTypeName(*o, b.component))
                return ctx.Fail(fmt::format("object \"{}\" has no {}", path, b.component));
            b.target = o;
        });
    }
}

Json WriteBindings(const std::vector<EventBinding>& bindings) {
    Json out = Json::array();
    for (const EventBinding& b : bindings) {
        SceneObject* target = b.target.get();
        Json e = {{"target", target ? Json(target->path()) : Json(nullptr)},
                  {"component", b.component},
                  {"method", b.method}};
        std::visit(
            [&](const auto& v) {
                // An empty argument writes no key, so reading it back again gives a binding that
                // passes the event's value.
                if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::monostate>)
                    e["argument"] = v;
            },
            b.argument);
        out.push_back(std::move(e));
    }
    return out;
}

// Names just the first binding, enough to find the widget event; an empty list means the handlers
// came from code.
void ReportEventLoop(const std::vector<EventBinding>& bindings) {
    Log::Error(
        "widget event {}: it was raised again from its own calls; the second time is "
        "skipped",
        bindings.empty() ? std::string("(set in code)") : Describe(bindings.front()));
}

void CallBindings(const std::vector<EventBinding>& bindings, const MethodArg& value) {
    for (const EventBinding& b : bindings) {
        // The target may have been destroyed since loading, or have lost the component; either is
        // logged and the remaining bindings still run.
        SceneObject* target = b.target.get();
        Component* c = target ? FindByTypeName(*target, b.component) : nullptr;
        if (!c) {
            Log::Error("widget event {}: its target is gone", Describe(b));
            continue;
        }
        // An argument from the scene file takes precedence over the value the widget raised.
        bool constant = !std::holds_alternative<std::monostate>(b.argument);
        Registry::Call(*c, b.method, constant ? b.argument : value);
    }
}

}  // namespace engine::detail
