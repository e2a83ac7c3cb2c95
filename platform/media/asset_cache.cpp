// The program's content caches, so a low-memory warning can reach all of them.
#include "platform/media/asset_cache.h"

#include <vector>

namespace engine {
namespace {
std::mutex gCachesMutex;
std::vector<std::function<void()>>& Caches() {
    static std::vector<std::function<void()>> caches;
    return caches;
}
}  // namespace

namespace detail {
void RegisterAssetCache(std::function<void()> dropUnused) {
    std::lock_guard lock(gCachesMutex);
    Caches().push_back(std::move(dropUnused));
}
}  // namespace detail

void DropUnusedAssets() {
    std::lock_guard lock(gCachesMutex);
    for (auto& drop : Caches())
        drop();
}

}  // namespace engine
