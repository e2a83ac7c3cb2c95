// Content files a scene names (clips, pictures, animation files, shaders) stay inside the
// content folder (also through symbolic links in it) and are real files of a sane size: anything
// else is one error line, and nothing hangs on a device or a pipe.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/rendering.h"
#include "platform/core/content_file.h"
#include "tests/engine/fixture.h"

namespace {
namespace fs = std::filesystem;

class ContentPathsTest : public testing_support::EngineTest {
  protected:
    // The base set-up provides tempDir and a first engine. This one then fills a content folder
    // with one of each bad kind per subfolder and starts a second engine on it.
    void SetUp() override {
        EngineTest::SetUp();
        content = tempDir / "content";
        for (const char* d : {"audio", "textures", "animations", "shaders"})
            fs::create_directories(content / d / "folder");
        for (const char* d : {"audio", "textures", "animations", "shaders"}) {
            // Links can be made before their targets: outside.json is written only after the loop.
            // "folder" is a relative target, read from the link's own directory, so "inside" stays
            // within the content folder.
            fs::create_symlink("/dev/zero", content / d / "zero");
            fs::create_symlink(tempDir / "outside.json", content / d / "away");
            fs::create_symlink("folder", content / d / "inside");  // a link that stays in
            // Opening a pipe for reading waits until someone writes to it, and nobody does here. A
            // loader that opened it before checking its kind would hang the test.
            ASSERT_EQ(::mkfifo((content / d / "pipe").c_str(), 0600), 0);
            std::ofstream(content / d / "big");
            fs::resize_file(content / d / "big", engine::kMaxContentFileBytes + 1);  // sparse
        }
        std::ofstream(tempDir / "outside.json") << "{}";
        // The first engine is destroyed before the second is built; assigning the new one directly
        // would keep both alive for a moment.
        engine_.reset();
        engine::EngineConfig config;
        config.contentDir = content;
        config.settingsFile = tempDir / "settings.json";
        engine_ = std::make_unique<engine::Engine>(config);
        InstallMedia();
    }
    fs::path content;
};

TEST_F(ContentPathsTest, AFieldNamingABadFileIsOneLoadErrorAndNeverHangs) {
    struct Kind {
        const char* component;
        const char* field;
        const char* folder;
    } kinds[] = {
        {"AudioSource", "clip", "audio"},
        {"MeshRenderer", "texture", "textures"},
        {"Animator", "controller", "animations"},
    };
    // Nine names for each of three kinds make 27 loads. "../../outside.json" and "away" both lead
    // to a file that exists, so their refusal is about where they lead, not about a missing file.
    struct Case {
        std::string name;  // below the kind's folder; "/..." as it stands
        const char* error;
    } cases[] = {
        {"zero", "a path out of the content folder (through a symbolic link)"},
        {"away", "a path out of the content folder (through a symbolic link)"},
        {"inside", "is a folder"},
        {"pipe", "is not a regular file"},
        {"folder", "is a folder"},
        {"big", "is larger than 64 MiB"},
        {"../../outside.json", "a path out of the content folder"},
        {"/dev/zero", "an absolute path"},
        {"/etc/passwd", "an absolute path"},
    };
    for (const Kind& k : kinds)
        for (const Case& c : cases) {
            // "zero" becomes "audio/zero" for the first kind, while "/dev/zero" is passed on
            // unchanged to test absolute paths.
            std::string path = c.name[0] == '/' ? c.name : std::string(k.folder) + "/" + c.name;
            errors.clear();
            std::ofstream(tempDir / "scene.json")
                << R"({"objects": [{"name": "A", "components": [{"type": ")" << k.component
                << R"(", ")" << k.field << R"(": ")" << path << R"("}]}]})";
            engine::Scene* s = eng().loader().LoadFileNow(tempDir / "scene.json", "scene", -1,
                                                          engine::LoadMode::Single);
            EXPECT_EQ(s, nullptr) << path;
            // Fatal on a wrong count, because the lines below index both errors.
            ASSERT_EQ(errors.size(), 2u) << path;  // the file's problem, then the field's
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(path), std::string::npos) << errors[0];
            EXPECT_NE(errors[1].find(std::string("field \"") + k.field), std::string::npos)
                << errors[1];
        }
}

TEST_F(ContentPathsTest, ShaderNamesStayInTheShaderFolder) {
    // A real shader stands exactly where "../../Outside" leads from the shader folder, so a null
    // result cannot be put down to a missing file. Finding "Fine" first shows that the lookup
    // works in this folder.
    std::ofstream(tempDir / "Outside.glsl") << "void main() {}";
    std::ofstream(content / "shaders" / "Fine.glsl") << "void main() {}";
    EXPECT_NE(engine::Shader::Find("Fine"), nullptr);
    for (const char* name : {"../../Outside", "/tmp/Outside", "folder", "pipe", ""})
        EXPECT_EQ(engine::Shader::Find(name), nullptr) << name;
}

}  // namespace
