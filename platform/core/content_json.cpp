// engine/content.h over the checked reader.
#include "engine/content.h"

#include "engine/scenes.h"
#include "platform/core/content_file.h"

namespace engine {

// Gives game code whole content files, as JSON or as raw bytes, named relative to the content
// folder. ReadContentJson and ReadContentBytes put the name through ContentPathProblem first, so a
// refused one is not read and its error starts with the name as given.
ContentJson ReadContentJson(std::string_view contentPath) {
    ContentJson out;
    if (std::string problem = ContentPathProblem(contentPath); !problem.empty()) {
        out.error = std::string(contentPath) + ": " + problem;
        return out;
    }
    return ReadJsonAt(std::filesystem::path(Application::contentPath()) / std::string(contentPath));
}

bool ReadContentBytes(std::string_view contentPath, std::string& out, std::string& error) {
    if (std::string problem = ContentPathProblem(contentPath); !problem.empty()) {
        error = std::string(contentPath) + ": " + problem;
        return false;
    }
    std::string why;
    if (!ReadWholeFile(std::filesystem::path(Application::contentPath()) / std::string(contentPath),
                       out, why)) {
        error = std::string(contentPath) + ": " + why;
        return false;
    }
    return true;
}

// Takes the path as it stands, without ContentPathProblem; on failure the error names this full
// path.
ContentJson ReadJsonAt(const std::filesystem::path& file) {
    ParsedFile f = ReadJsonFile(file);
    return {std::move(f.doc), std::move(f.error)};
}

}  // namespace engine
