// Stored settings: values by string key, kept in a file in the user's config directory.
// Changes are written only by an explicit Save(), atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine::Settings {

bool HasKey(std::string_view key);
int GetInt(std::string_view key, int fallback = 0);
float GetFloat(std::string_view key, float fallback = 0);
std::string GetString(std::string_view key, std::string_view fallback = "");
void SetInt(std::string_view key, int value);
void SetFloat(std::string_view key, float value);
void SetString(std::string_view key, std::string_view value);
void DeleteKey(std::string_view key);
void DeleteAll();
// Writes the file (temp file, flush, rename). False, with an error line, on failure.
bool Save();

// Files of the game's own kept beside the settings file (a level's best run). `name` is a
// plain file name: no folder part, no "." or "..". WriteFile replaces the file in one step,
// as Save does; false with `error` saying why. ReadFile gives the bytes of a regular file of
// at most `maxBytes`; nothing with `error` empty when there is no such file, nothing with
// `error` saying why when it is there but cannot be used (a folder, a link, too large).
bool WriteFile(std::string_view name, std::string_view bytes, std::string& error);
std::optional<std::string> ReadFile(std::string_view name, size_t maxBytes, std::string& error);

}  // namespace engine::Settings
