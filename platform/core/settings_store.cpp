// Stored settings on disk.
#include "platform/core/settings_store.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/core/engine.h"

namespace engine {
namespace fs = std::filesystem;
using Json = nlohmann::json;

fs::path SettingsStore::DefaultFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".config";
    } else {
        base = fs::temp_directory_path();
    }
    return base / "throttle" / "settings.json";
}

void SettingsStore::Open(fs::path file) {
    file_ = std::move(file);
    values_.clear();
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::string problem;
    std::ifstream in(file_, std::ios::binary);
    Json doc;
    if (!in) {
        problem = "cannot be read";
    } else {
        std::stringstream text;
        text << in.rdbuf();
        doc = Json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
        if (doc.is_discarded() || !doc.is_object()) problem = "is not a settings file";
    }
    if (problem.empty()) {
        for (auto& [key, v] : doc.items()) {
            if (v.is_number_integer())
                values_[key] = v.get<int>();
            else if (v.is_number())
                values_[key] = v.get<float>();
            else if (v.is_string())
                values_[key] = v.get<std::string>();
            else
                problem = "holds a value that is not a number or a string (\"" + key + "\")";
        }
    }
    if (problem.empty()) return;
    values_.clear();
    fs::path aside = file_;
    aside += ".corrupt";
    in.close();
    fs::rename(file_, aside, ec);
    Log::Error("settings file {} {}; it was moved to {} and settings start empty", file_.string(),
               problem, ec ? "(could not be moved)" : aside.string());
}

bool SettingsStore::Save() {
    if (file_.empty()) return true;
    Json doc = Json::object();
    for (auto& entry : values_)
        std::visit([&](auto& x) { doc[entry.first] = x; }, entry.second);
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    fs::path temp = file_;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << doc.dump(2) << '\n';
        out.flush();
        if (!out) {
            Log::Error("settings could not be written to {}", temp.string());
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, file_, ec);
    if (ec) {
        Log::Error("settings could not be saved as {}: {}", file_.string(), ec.message());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

const SettingsStore::Value* SettingsStore::Find(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &it->second;
}

void SettingsStore::Erase(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}

// ------------------------------------------------------------ engine/settings.h

namespace Settings {
namespace {
SettingsStore& Store() {
    return Engine::current().settings();
}
}  // namespace

bool HasKey(std::string_view key) {
    return Store().Find(key) != nullptr;
}

int GetInt(std::string_view key, int fallback) {
    const auto* v = Store().Find(key);
    if (const int* i = v ? std::get_if<int>(v) : nullptr) return *i;
    return fallback;
}

float GetFloat(std::string_view key, float fallback) {
    const auto* v = Store().Find(key);
    if (const float* f = v ? std::get_if<float>(v) : nullptr) return *f;
    return fallback;
}

std::string GetString(std::string_view key, std::string_view fallback) {
    const auto* v = Store().Find(key);
    if (const std::string* s = v ? std::get_if<std::string>(v) : nullptr) return *s;
    return std::string(fallback);
}

void SetInt(std::string_view key, int value) {
    Store().Set(key, value);
}
void SetFloat(std::string_view key, float value) {
    Store().Set(key, value);
}
void SetString(std::string_view key, std::string_view value) {
    Store().Set(key, std::string(value));
}
void DeleteKey(std::string_view key) {
    Store().Erase(key);
}
void DeleteAll() {
    Store().Clear();
}
bool Save() {
    return Store().Save();
}

}  // namespace Settings
}  // namespace engine
