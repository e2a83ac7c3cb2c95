// engine/content.h over the checked reader.
#include "engine/content.h"

#include "engine/scenes.h"
#include "platform/core/content_file.h"

namespace engine {

ContentJson ReadContentJson(std::string_view contentPath) {
    ContentJson out;
    // The path is checked before it is joined to the content folder, so a refused one never
    // reaches the disk; the caller gets only the reason, with the path in front.
    if (std::string problem = ContentPathProblem(contentPath); !problem.empty()) {
        out.error = std::string(contentPath) + ": " + problem;
        return out;
    }
    return ReadJsonAt(std::filesystem::path(Application::contentPath()) / std::string(contentPath));
}

ContentJson ReadJsonAt(const std::filesystem::path& file) {
    ParsedFile f = ReadJsonFile(file);
    return {std::move(f.doc), std::move(f.error)};
}

}  // namespace engine
