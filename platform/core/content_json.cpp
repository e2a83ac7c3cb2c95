// engine/content.h over the checked reader.
#include "engine/content.h"

#include "engine/scenes.h"
#include "platform/core/content_file.h"

namespace engine {

ContentJson ReadContentJson(std::string_view contentPath) {
    ContentJson out;
    if (std::string problem = ContentPathProblem(contentPath); !problem.empty()) {
        out.error = std::string(contentPath) + ": " + problem;
        return out;
    }
    ParsedFile f =
        ReadJsonFile(std::filesystem::path(Application::contentPath()) / std::string(contentPath));
    out.doc = std::move(f.doc);
    out.error = std::move(f.error);
    return out;
}

}  // namespace engine
