// Reading content/input.json: virtual axes and buttons, every key name checked.
#include "platform/core/input_config.h"

#include <fmt/format.h>

#include <set>

#include "platform/core/content_file.h"
#include "platform/core/input_state.h"

namespace engine {
namespace {

// Collects what is wrong with one entry as "where: what"; empty when it is fine.
class Reader {
  public:
    // Keeps a reference to `entry`, so the JSON document has to outlive the reader. `where` is the
    // prefix of the message, such as a file name followed by "axes[2]".
    Reader(const Json& entry, std::string where) : e_(entry), where_(std::move(where)) {}

    // Returns an empty name on failure; the caller learns of it from error() after reading the
    // other fields.
    std::string Name() {
        if (!e_.is_object() || !e_.contains("name") || !e_["name"].is_string())
            return Fail("needs \"name\": a string"), "";
        return e_["name"].get<std::string>();
    }
    // A missing field is an error only when `required`. After a bad element the keys read so far
    // are returned, so the result counts only if error() is empty. An empty list is accepted.
    std::vector<std::string> Keys(const char* field, bool required) {
        std::vector<std::string> keys;
        if (!e_.contains(field)) {
            if (required) Fail(fmt::format("needs \"{}\": a list of key names", field));
            return keys;
        }
        const Json& list = e_[field];
        if (!list.is_array())
            return Fail(fmt::format("\"{}\" is a list of key names", field)), keys;
        for (const Json& k : list) {
            // The type is tested first because get<std::string>() throws on a value that is not a
            // string.
            if (!k.is_string() || !InputState::IsKeyName(k.get<std::string>()))
                return Fail(fmt::format("\"{}\" holds {}, which is not a key name", field,
                                        k.dump())),
                       keys;
            keys.push_back(k.get<std::string>());
        }
        return keys;
    }
    template <class V>
    void Optional(const char* field, V& out) {
        if (!ReadOptional(e_, field, out))
            Fail(fmt::format("\"{}\" has the wrong type or is out of range", field));
    }
    const std::string& error() const { return error_; }

  private:
    void Fail(const std::string& what) {
        // Keeps the first problem only, so later fields cannot overwrite the message.
        if (error_.empty()) error_ = where_ + ": " + what;
    }
    const Json& e_;
    std::string where_;
    std::string error_;
};

}  // namespace

bool LoadInputConfig(const std::filesystem::path& file, InputState& input, std::string& error) {
    ParsedFile f = ReadJsonFile(file);
    if (!f.error.empty()) return error = f.error, false;
    // Gives null both for a missing key and for one that is not a list. The pointer leads into
    // `f.doc` and is good only while `f` lives.
    auto list = [&](const char* key) -> const Json* {
        if (!f.doc.is_object() || !f.doc.contains(key)) return nullptr;
        return f.doc[key].is_array() ? &f.doc[key] : nullptr;
    };
    const Json *axes = list("axes"), *buttons = list("buttons");
    if (!axes || !buttons) {
        error = file.string() + ": needs \"axes\" and \"buttons\", each a list";
        return false;
    }
    // Bindings are gathered here first, so a bad entry anywhere leaves `input` with the bindings
    // it had.
    std::vector<AxisBinding> axisBindings;
    std::vector<ButtonBinding> buttonBindings;
    for (size_t i = 0; i < axes->size(); ++i) {
        Reader r((*axes)[i], fmt::format("{}: axes[{}]", file.string(), i));
        AxisBinding a;
        a.name = r.Name();
        a.negative = r.Keys("negative", true);
        a.positive = r.Keys("positive", true);
        r.Optional("deviceAxis", a.deviceAxis);
        r.Optional("invertDevice", a.invertDevice);
        r.Optional("gravity", a.gravity);
        r.Optional("sensitivity", a.sensitivity);
        r.Optional("deadZone", a.deadZone);
        r.Optional("snap", a.snap);
        // Checked once after all fields; one bad entry rejects the whole file.
        if (!r.error().empty()) return error = r.error(), false;
        axisBindings.push_back(std::move(a));
    }
    for (size_t i = 0; i < buttons->size(); ++i) {
        Reader r((*buttons)[i], fmt::format("{}: buttons[{}]", file.string(), i));
        ButtonBinding b;
        b.name = r.Name();
        b.keys = r.Keys("keys", true);
        if (!r.error().empty()) return error = r.error(), false;
        buttonBindings.push_back(std::move(b));
    }
    // The only change to `input`, reached when every axis and button has been read without an
    // error.
    input.SetBindings(std::move(axisBindings), std::move(buttonBindings));
    return true;
}

}  // namespace engine
