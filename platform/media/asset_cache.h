// Content files read once and shared: textures, audio clips and animation files. A failed
// read is reported once per file and remembered, so a scene that names a broken file many
// times logs one line.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/log.h"
#include "engine/reflect.h"
#include "platform/core/content_file.h"

namespace engine {

// The file of a content path ("audio/engine.wav") in the running engine's content folder.
// The path must pass ContentPathProblem (platform/core/content_file.h).
std::filesystem::path ContentFile(std::string_view contentPath);

// Reads a scene-file field naming a content file: null, or a path that `load` turns into
// the asset (`what` names the kind in messages: "an image").
template <class Ref, class Load>
void ReadContentField(Ref& v, const Json& j, FieldContext& ctx, const std::string& what,
                      Load load) {
    v = nullptr;
    if (j.is_null()) return;
    if (!j.is_string()) return ctx.Fail("expected the content path of " + what + ", or null");
    v = load(j.get<std::string>());
    if (!v) ctx.Fail("cannot read " + what + " \"" + j.get<std::string>() + "\"");
}

// Every cache of the program drops the entries nobody holds any more (a phone's low-memory
// warning); what is still in use, and the failures already reported, stay.
void DropUnusedAssets();

namespace detail {
void RegisterAssetCache(std::function<void()> dropUnused);
}

// `Read(file, contentPath, error)` makes a T or returns nullptr and sets `error`. A content
// path that leaves the content folder is refused before any reader sees it.
template <class T>
class AssetCache {
  public:
    using Reader = std::function<std::shared_ptr<T>(
        const std::filesystem::path& file, std::string_view contentPath, std::string& error)>;
    // Caches live as long as the program (function-local statics).
    explicit AssetCache(Reader read) : read_(std::move(read)) {
        detail::RegisterAssetCache([this] { DropUnused(); });
    }

    std::shared_ptr<T> Get(std::string_view contentPath) {
        std::string error = ContentPathProblem(contentPath);
        std::filesystem::path file = error.empty() ? ContentFile(contentPath) : "";
        std::lock_guard lock(mutex_);
        auto [it, fresh] =
            entries_.try_emplace(error.empty() ? file.string() : std::string(contentPath));
        if (fresh) {
            if (error.empty()) it->second = read_(file, contentPath, error);
            if (!it->second) Log::Error("cannot read \"{}\": {}", contentPath, error);
        }
        return it->second;
    }

    void DropUnused() {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [](auto& e) { return e.second && e.second.use_count() == 1; });
    }

  private:
    Reader read_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<T>> entries_;
};

}  // namespace engine
