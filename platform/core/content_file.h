// Reading the game's data files, the one checked way: a file is read only when it is a
// regular file under a size limit (never a folder, FIFO or device, which would hang or never
// end), and JSON is parsed with duplicate keys, numbers past a double and runaway nesting
// refused. Every content reader (scenes, prefabs, the build list, animations, input
// bindings, layers, quality levels, the settings file) goes through here, so a bad file is
// one error line naming the file and the place in it, never an exception.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/reflect.h"

namespace engine {

// The largest content file read: 64 MiB.
constexpr size_t kMaxContentFileBytes = size_t{64} << 20;
// The deepest nesting of lists and objects a JSON file may have.
constexpr int kMaxJsonDepth = 256;

// Reads all of `file` into `out`. False, with `error` saying what is wrong ("is a folder",
// "is larger than 64 MiB"), when it is not a regular file of at most `limit` bytes or
// cannot be read. Opening never blocks.
bool ReadWholeFile(const std::filesystem::path& file, std::string& out, std::string& error,
                   size_t limit = kMaxContentFileBytes);

// Parses JSON text. False, with `error` saying what and where ("at objects[2].position:
// the key \"x\" appears twice"), on bad text.
bool ParseJson(std::string_view text, Json& out, std::string& error);

// The outcome of reading a JSON file: the document (an object), or one line "file: what".
struct ParsedFile {
    std::filesystem::path path;
    Json doc;
    std::string error;
};
ParsedFile ReadJsonFile(const std::filesystem::path& path);

// Why a content path ("audio/click.wav", relative to the content folder) may not be used:
// "" when it may; otherwise it is empty, absolute, climbs out with "..", or (while an engine
// runs) reaches out of the engine's content folder through a symbolic link inside it.
std::string ContentPathProblem(std::string_view contentPath);

// Reads `key` of the object `j` into `out` when it is there (see detail::JsonAs); false
// when it is there but is not a V that fits.
template <class V>
bool ReadOptional(const Json& j, const char* key, V& out) {
    if (!j.is_object() || !j.contains(key)) return true;
    return detail::JsonAs(j[key], out);
}

}  // namespace engine
