// Stored settings: values by string key, kept in a file in the user's config directory.
// Changes are written only by an explicit Save(), atomically.
#pragma once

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

}  // namespace engine::Settings
