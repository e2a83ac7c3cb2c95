// The stored settings file: a flat JSON object of keys to whole numbers, numbers and
// strings. Read once at start; written only by Save, through a temp file and a rename.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace engine {

class SettingsStore {
  public:
    using Value = std::variant<int, float, std::string>;

    // Opens `file`; a missing file is an empty store. A file that cannot be read as settings
    // is logged as an error, moved aside (".corrupt" appended) and treated as empty.
    void Open(std::filesystem::path file);
    bool Save();

    const Value* Find(std::string_view key) const;
    void Set(std::string_view key, Value v) { values_[std::string(key)] = std::move(v); }
    void Erase(std::string_view key);
    void Clear() { values_.clear(); }
    const std::filesystem::path& file() const { return file_; }

    // $XDG_CONFIG_HOME/throttle/settings.json, else ~/.config/throttle/settings.json.
    static std::filesystem::path DefaultFile();

  private:
    std::filesystem::path file_;
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace engine
