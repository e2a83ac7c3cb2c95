// Stored settings on disk.
#include "platform/core/settings_store.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/log.h"
#include "engine/settings.h"
#include "platform/core/content_file.h"
#include "platform/core/engine.h"
#include "platform/core/file_write.h"

namespace engine {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// Holds named settings as a map in memory, fills it from a JSON file in Open and writes it back
// only in Save. Open decides through keepFile_ whether Save may replace what is on disk, so it has
// to run before the first Save. The Settings functions work on the current engine's store: setters
// and deletes change only the map, and the getters read from it. WriteFile and ReadFile leave the
// map alone and use the store's path just to find the folder.
fs::path SettingsStore::DefaultFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    // A relative path is passed over, since the file's place would then depend on the working
    // directory.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = fs::path(home) / ".config";
    } else {
        base = fs::temp_directory_path();
    }
    return base / "throttle" / "settings.json";
}

namespace {
// Moves a file whose content cannot be used out of the way under a name of its own
// ("settings.json.corrupt", then ".corrupt-2", ...), never over an earlier one. Empty when
// it could not be moved.
fs::path SetAside(const fs::path& file) {
    // The first name is ".corrupt", the second ".corrupt-2". With all 999 taken the result is
    // empty, and Open then keeps the file where it is.
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = file;
        aside += n == 1 ? ".corrupt" : ".corrupt-" + std::to_string(n);
        // link() fails when the name is taken, so no earlier file is replaced.
        if (::link(file.c_str(), aside.c_str()) == 0) {
            ::unlink(file.c_str());
            return aside;
        }
        // Only a taken name is worth another try; any other failure, such as a read-only folder,
        // would meet the next name too.
        if (errno != EEXIST) return {};
    }
    return {};
}

// What is wrong with a settings document, or "" when every value is usable.
std::string CheckValues(const Json& doc,
                        std::map<std::string, SettingsStore::Value, std::less<>>& out) {
    // The texts returned here continue Open's log line after the file name, so they start with a
    // verb.
    if (!doc.is_object()) return "is not a settings file (it holds no JSON object)";
    for (auto& [key, v] : doc.items()) {
        // Whole numbers are tested first because is_number() is true for them as well. One that
        // does not fit an int, such as 3000000000, is refused rather than turned into a float.
        int i = 0;
        float f = 0;
        if (v.is_number_integer() && detail::JsonAs(v, i))
            out[key] = i;
        else if (v.is_number_integer())
            return "holds a whole number out of range (\"" + key + "\")";
        else if (v.is_number() && detail::JsonAs(v, f))
            out[key] = f;
        else if (v.is_number())
            return "holds a number out of range (\"" + key + "\")";
        else if (v.is_string())
            out[key] = v.get<std::string>();
        else
            return "holds a value that is not a number or a string (\"" + key + "\")";
    }
    return "";
}
// Removes what saves killed part way left behind: "settings.json.XXXXXX" (the temporary
// name ReplaceFile makes) regular files of this user, untouched for over a minute (a save
// in progress in another process takes milliseconds).
void RemoveStaleTemporaries(const fs::path& file) {
    // A folder that cannot be opened, as before the first save, sets ec and gives an empty loop
    // instead of an exception.
    std::error_code ec;
    const std::string prefix = file.filename().string() + ".";
    const auto now = fs::file_time_type::clock::now();
    for (const fs::directory_entry& e : fs::directory_iterator(file.parent_path(), ec)) {
        const std::string name = e.path().filename().string();
        // "settings.json." is 14 characters, so only names of 20 go on; "settings.json.corrupt"
        // has 21 and is kept.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                   prefix.size()) != std::string::npos)
            continue;
        struct stat st {};
        // lstat looks at the entry itself, so a symbolic link is skipped whatever it points to.
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        std::error_code timeError;
        auto modified = fs::last_write_time(e.path(), timeError);
        // A time that cannot be read, or one in the future, counts as recent and the file stays.
        if (timeError || now - modified < std::chrono::minutes(1)) continue;
        ::unlink(e.path().c_str());
    }
}
}  // namespace

void SettingsStore::Open(fs::path file) {
    file_ = std::move(file);
    values_.clear();
    keepFile_ = false;
    if (!file_.empty()) RemoveStaleTemporaries(file_);
    std::string text, error;
    // A first run is told from a real failure by the exact text "no such file", so that wording
    // must stay the same here and in ReadWholeFile.
    if (!ReadWholeFile(file_, text, error)) {
        // Missing is a first run. Anything else (a folder, a FIFO, no permission) is left
        // where it is: setting it aside would not make it readable, and a save would lose
        // what it holds.
        if (error != "no such file") {
            Log::Error("settings file {} {}; settings start empty and are not saved over it",
                       file_.string(), error);
            keepFile_ = true;
        }
        return;
    }
    Json doc;
    std::string problem;
    if (!ParseJson(text, doc, problem))
        problem = "is not a settings file (" + problem + ")";
    else
        problem = CheckValues(doc, values_);
    if (problem.empty()) return;
    // CheckValues has already stored the entries before the one it refused; a file is taken whole
    // or not at all.
    values_.clear();
    fs::path aside = SetAside(file_);
    if (aside.empty()) {
        Log::Error(
            "settings file {} {}; it could not be moved aside, settings start empty and are "
            "not saved over it",
            file_.string(), problem);
        // The unusable file still sits at file_. After a successful move the path is free, so the
        // flag stays false and the next Save writes a new file.
        keepFile_ = true;
    } else
        Log::Error("settings file {} {}; it was moved to {} and settings start empty",
                   file_.string(), problem, aside.string());
}

bool SettingsStore::Save() {
    // A store without a path lives in memory only, and saving it counts as success.
    if (file_.empty()) return true;
    if (keepFile_) return false;  // Open's line said so
    Json doc = Json::object();
    for (auto& entry : values_)
        std::visit([&](auto& x) { doc[entry.first] = x; }, entry.second);
    // The result in ec is not looked at: without the folder ReplaceFile fails, and its error is
    // the one logged.
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    std::string error;
    if (!ReplaceFile(file_, doc.dump(2) + "\n", error)) {
        Log::Error("settings could not be saved as {}: {}", file_.string(), error);
        return false;
    }
    return true;
}

// The pointer leads into the map: it holds until the key is erased or the store cleared, and a
// later Set on the key changes the value behind it, perhaps to another type.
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

// Nothing is converted: a key that holds a float or a string gives the fallback, even though
// HasKey is true for it.
int GetInt(std::string_view key, int fallback) {
    const auto* v = Store().Find(key);
    if (const int* i = v ? std::get_if<int>(v) : nullptr) return *i;
    return fallback;
}

// The stored type decides here too. SetFloat with 1 is saved as 1.0 and comes back as a float,
// while a plain 1 in the file is an int and gives the fallback.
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
// The file keeps its values until Save, so without one they are back at the next Open.
void DeleteAll() {
    Store().Clear();
}
bool Save() {
    return Store().Save();
}

namespace {
// The file `name` beside the settings file, or empty when `name` is no plain file name.
fs::path BesideSettings(std::string_view name, std::string& error) {
    // The length 3 is spelled out so that the NUL counts as one of the refused characters; without
    // it the view would end before the NUL.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) {
        error = "not a plain file name";
        return {};
    }
    return Store().file().parent_path() / fs::path(std::string(name));
}
}  // namespace

bool WriteFile(std::string_view name, std::string_view bytes, std::string& error) {
    fs::path file = BesideSettings(name, error);
    if (file.empty()) return false;
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return ReplaceFile(file, bytes, error);
}

std::optional<std::string> ReadFile(std::string_view name, size_t maxBytes, std::string& error) {
    // An empty error together with nullopt means the file does not exist, so text left from an
    // earlier call has to go.
    error.clear();
    fs::path file = BesideSettings(name, error);
    if (file.empty()) return std::nullopt;
    std::error_code ec;
    // The link itself is examined, not its target, so a symbolic link is refused below as not
    // regular.
    auto st = fs::symlink_status(file, ec);
    if (ec || st.type() == fs::file_type::not_found) {
        if (ec && ec != std::errc::no_such_file_or_directory) error = ec.message();
        return std::nullopt;
    }
    if (st.type() != fs::file_type::regular) {
        error = "not a regular file";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string bytes;
    if (in) {
        char chunk[16384];
        // The last read comes up short and fails but still delivers bytes, hence the gcount()
        // test: 20000 bytes arrive as 16384 and then 3616.
        while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
            bytes.append(chunk, static_cast<size_t>(in.gcount()));
            // Checked after each chunk, so a huge file is given up at most one chunk past the
            // limit; exactly maxBytes is still accepted.
            if (bytes.size() > maxBytes) {
                error = fmt::format("larger than {} bytes", maxBytes);
                return std::nullopt;
            }
        }
    }
    // Only reading to the end sets eof. A file that did not open, or a read that broke off, does
    // not, so no partial content is returned.
    if (!in.eof()) {
        error = "cannot be read";
        return std::nullopt;
    }
    return bytes;
}

}  // namespace Settings
}  // namespace engine
