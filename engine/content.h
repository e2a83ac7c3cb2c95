// Reading a configuration file of the game's content folder (content/links.json,
// content/ads.json ...) the checked way: the path stays inside the content folder, the file
// is a regular file of a sane size, and the JSON has no duplicate keys or numbers out of
// range. Any problem is one line "file: what", never an exception.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/reflect.h"

namespace engine {

struct ContentJson {
    Json doc;           // the document (an object) when `error` is empty
    std::string error;  // "content/links.json: at links.F: expected a string", or ""
};

// `contentPath` is relative to the content folder ("links.json").
ContentJson ReadContentJson(std::string_view contentPath);
// The same checks for a file named by its own path (tools and tests); `error` starts with it.
ContentJson ReadJsonAt(const std::filesystem::path& file);
// The bytes of any content file (a model, a picture), with the same path and file checks;
// false with `error` ("models/car.obj: is a folder") otherwise.
bool ReadContentBytes(std::string_view contentPath, std::string& out, std::string& error);

}  // namespace engine
