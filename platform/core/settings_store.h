// The stored settings file: a flat JSON object of keys to whole numbers, numbers and
// strings. Read once at start; written only by Save, through a temporary file of its own,
// flushed to disk and renamed over the file in one step (platform/core/file_write.h).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace engine {

class SettingsStore {
  public:
    using Value = std::variant<int, float, std::string>;

    // Opens `file`; a missing file is an empty store. A file whose content cannot be used
    // (bad JSON, a value not a number or a string, a number out of range) is logged as an
    // error naming where it went, moved aside under a name of its own (".corrupt", then
    // ".corrupt-2", ...) and treated as empty. A folder, FIFO or device at `file` is an
    // error and left alone (and Save refuses to replace it). A file that is there but could
    // not be read (no permission, too large) or set aside is never replaced: every Save
    // refuses, so the choices stored in it are kept. Temporary files of earlier saves that
    // were cut short (`settings.json.XXXXXX`, ours and over a minute old) are removed.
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
    bool keepFile_ = false;  // the file could not be read: Save must not replace it
    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace engine
