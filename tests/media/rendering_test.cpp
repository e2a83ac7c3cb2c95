// The frame the renderer gets: cameras and their targets, meshes and labels, camera
// effects from the source image to the screen, full-screen draws with material values and
// shader globals; quality levels; screen capture; procedural meshes.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "engine/rendering.h"
#include "engine/scenes.h"
#include "tests/engine/fixture.h"

namespace {
using engine::RenderTexture;

// A camera effect that copies through a material and notes the images it was given.
class NotingEffect : public engine::Component {
  public:
    // Plain values are copied out of the two images, since a test reads them after the step, when
    // it holds no reference to the images themselves. Ids tell whether two calls were given the
    // same image.
    struct Seen {
        int sourceWidth, sourceHeight, destinationWidth, destinationHeight;
        uint64_t sourceId, destinationId;
        bool toScreen;
        int sourceSamples;
    };
    std::vector<Seen> seen;
    engine::Material material{engine::Shader::Find("Unlit")};
    void OnPostProcess(RenderTexture& source, RenderTexture& destination) override {
        seen.push_back({source.width(), source.height(), destination.width(), destination.height(),
                        source.id(), destination.id(), destination.isScreen(),
                        source.antiAliasing()});
        // The push above comes first, so the count starts at 1: the first call draws with _Amount
        // 1, the second with 2. The recorded draw then tells which call made it.
        material.SetFloat("_Amount", static_cast<float>(seen.size()));
        // One draw for each call, so a frame with one enabled effect on one camera leaves exactly
        // one entry in the frame's blits.
        engine::Graphics::Blit(source, destination, material);
    }
};

class RenderingTest : public testing_support::EngineTest {
  protected:
    // Loads the scene and returns its camera object, so that a test can add effects to it before
    // the first step. "Hidden" has a disabled renderer and must stay out of the camera's mesh
    // list; "Sun" asks for soft shadows, the most any quality level here allows.
    engine::SceneObject& Scene() {
        LoadText(R"({"objects": [
            {"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]},
            {"name": "Box", "position": [0, 0, 5], "components": [
                {"type": "MeshRenderer", "mesh": "box", "color": [1, 0, 0]}]},
            {"name": "Hidden", "components": [{"type": "MeshRenderer", "enabled": false}]},
            {"name": "Tag", "components": [{"type": "TextMesh", "text": "Player 1"}]},
            {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light", "shadows": "soft"}]}]})");
        return *engine::Find("Cam");
    }
    // The recorder's current frame, which the next step replaces: take nothing from it by
    // reference across a Step. Draws made with Graphics::Blit outside a step are found here too.
    const engine::RecordingRenderer::Frame& Drawn() { return media.renderer.frame(); }
};

TEST_F(RenderingTest, EachEnabledCameraDrawsTheEnabledMeshesAndLabelsToTheScreen) {
    Scene();
    Step(1);
    ASSERT_EQ(Drawn().cameras.size(), 1u);
    const auto& cam = Drawn().cameras[0];
    EXPECT_EQ(cam.camera, "Cam");
    EXPECT_TRUE(cam.toScreen);
    // The full width of the screen, although the default level's resolution scale is 0.75: without
    // an effect the camera draws straight to the screen and has no scaled source image.
    EXPECT_EQ(cam.targetWidth, 1280);
    EXPECT_EQ(cam.meshes, std::vector<std::string>{"Box"});
    EXPECT_EQ(cam.labels, std::vector<std::string>{"Player 1"});
    EXPECT_EQ(engine::Find("Box")->GetComponent<engine::MeshRenderer>()->material().color(),
              (engine::Color{1, 0, 0, 1}));
    // Disabling the component is enough; the object itself stays active, and the next frame has no
    // camera entry at all.
    engine::Find("Cam")->GetComponent<engine::Camera>()->SetEnabled(false);
    Step(1);
    EXPECT_TRUE(Drawn().cameras.empty());
}

TEST_F(RenderingTest, AMeshRenderersTextureIsAnImageFromTheContent) {
    LoadText(R"({"objects": [{"name": "Sign", "components": [
        {"type": "MeshRenderer", "mesh": "plane", "texture": "textures/dot.png"}]}]})");
    auto tex = engine::Find("Sign")->GetComponent<engine::MeshRenderer>()->material().mainTexture();
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(tex->height(), 2);
    EXPECT_EQ(tex->sourcePath(), "textures/dot.png");
    // This compares pointers, so an equal but separately loaded image would fail.
    EXPECT_EQ(engine::Texture::Load("textures/dot.png"), tex) << "read once, shared";
    EXPECT_EQ(engine::Texture::Load("textures/none.png"), nullptr);
    // A missing file gives a null texture and an error line, not an exception; the line names the
    // path as it was asked for.
    EXPECT_EQ(errors.back(), "cannot read \"textures/none.png\": no such file");
}

TEST_F(RenderingTest, ACameraWithATargetTextureDrawsIntoIt) {
    auto& cam = *Scene().GetComponent<engine::Camera>();
    cam.targetTexture = RenderTexture::Create(256, 128);
    Step(1);
    ASSERT_EQ(Drawn().cameras.size(), 1u);
    EXPECT_EQ(Drawn().cameras[0].targetId, cam.targetTexture->id());
    EXPECT_FALSE(Drawn().cameras[0].toScreen);
    // The pixel rectangle follows the target texture once one is set, not the 1280 x 720 screen.
    EXPECT_EQ(cam.pixelRect(), (engine::Rect{0, 0, 256, 128}));
}

// The camera draws its source image as it would the screen's: at the quality level's
// resolution scale and samples (the test content's default level: 0.75, 2 samples).
TEST_F(RenderingTest, ThePostProcessHookGoesFromACameraSizedImageToTheScreen) {
    auto& fx = Scene().AddComponent<NotingEffect>();
    Step(1);
    ASSERT_EQ(fx.seen.size(), 1u);
    // 1280 x 0.75 = 960 and 720 x 0.75 = 540. The destination is the screen at its full 1280, so
    // it is the effect's own draw that scales the picture up.
    EXPECT_EQ(fx.seen[0].sourceWidth, 960);
    EXPECT_EQ(fx.seen[0].sourceHeight, 540);
    EXPECT_EQ(fx.seen[0].sourceSamples, 2);
    EXPECT_EQ(fx.seen[0].destinationWidth, 1280);
    EXPECT_TRUE(fx.seen[0].toScreen);
    ASSERT_EQ(Drawn().cameras.size(), 1u);
    EXPECT_EQ(Drawn().cameras[0].targetId, fx.seen[0].sourceId) << "the camera drew the source";
    ASSERT_EQ(Drawn().blits.size(), 1u);
    EXPECT_EQ(Drawn().blits[0].shader, "Unlit");
    EXPECT_EQ(Drawn().blits[0].properties["_Amount"], 1.0);
}

TEST_F(RenderingTest, ThePostProcessHookSeesScreenSizeChanges) {
    auto& fx = Scene().AddComponent<NotingEffect>();
    // Two steps at the same size, then one after the change, give the three entries compared
    // below: 0 and 1 must share an image, 2 must not.
    Step(2);
    eng().SetScreenSize(2400, 1080);
    Step(1);
    ASSERT_EQ(fx.seen.size(), 3u);
    EXPECT_EQ(fx.seen[1].sourceId, fx.seen[0].sourceId) << "same size: the image is kept";
    // 2400 x 0.75 = 1800 and 1080 x 0.75 = 810: the resolution scale applies to the new size as
    // well.
    EXPECT_EQ(fx.seen[2].sourceWidth, 1800);
    EXPECT_EQ(fx.seen[2].sourceHeight, 810);
    EXPECT_EQ(fx.seen[2].destinationWidth, 2400);
    EXPECT_NE(fx.seen[2].sourceId, fx.seen[1].sourceId) << "a new image for the new size";
}

TEST_F(RenderingTest, EffectsChainInComponentOrderAndSkipDisabledOnes) {
    engine::SceneObject& cam = Scene();
    auto& first = cam.AddComponent<NotingEffect>();
    auto& off = cam.AddComponent<NotingEffect>();
    auto& last = cam.AddComponent<NotingEffect>();
    // The disabled effect sits between the other two, so the chain has to close over the gap: the
    // image the first one writes must be the very one the last one reads.
    off.SetEnabled(false);
    Step(1);
    ASSERT_EQ(first.seen.size(), 1u);
    ASSERT_EQ(last.seen.size(), 1u);
    EXPECT_TRUE(off.seen.empty());
    // Just the last enabled effect may write to the screen; the one before it gets an image in
    // between.
    EXPECT_FALSE(first.seen[0].toScreen);
    EXPECT_EQ(first.seen[0].destinationId, last.seen[0].sourceId);
    EXPECT_TRUE(last.seen[0].toScreen);
}

TEST_F(RenderingTest, AViewportRectangleSizesTheEffectImages) {
    engine::SceneObject& cam = Scene();
    cam.GetComponent<engine::Camera>()->rect = {0, 0, 0.5f, 0.5f};
    auto& fx = cam.AddComponent<NotingEffect>();
    Step(1);
    ASSERT_EQ(fx.seen.size(), 1u);
    // Half the screen's width, then the resolution scale: 1280 x 0.5 x 0.75 = 480. The destination
    // takes the viewport's half but not the scale: 720 x 0.5 = 360.
    EXPECT_EQ(fx.seen[0].sourceWidth, 480);
    EXPECT_EQ(fx.seen[0].destinationHeight, 360);
}

TEST_F(RenderingTest, EffectsDoNotRunAtAQualityLevelWithoutPostProcessing) {
    auto& fx = Scene().AddComponent<NotingEffect>();
    engine::QualitySettings::SetQualityLevel(0);  // "Low"
    Step(1);
    EXPECT_TRUE(fx.seen.empty());
    // With the effects off, the camera needs no source image and draws to the screen directly. The
    // checked at() throws if no camera was drawn, where [] would be undefined.
    EXPECT_TRUE(Drawn().cameras.at(0).toScreen);
}

TEST_F(RenderingTest, FullScreenDrawsRecordMaterialValuesKeywordsAndGlobalsAtTheTimeOfTheDraw) {
    auto src = RenderTexture::Create(320, 200);
    auto dst = RenderTexture::Create(160, 100);
    engine::Material m(engine::Shader::Find("Unlit"));
    // The material's own _MainTex is the destination, not the source, so the checks below can tell
    // the two apart: the draw records the material's value and leaves it in place afterwards.
    m.SetTexture("_MainTex", dst);
    m.SetFloat("_AccumOrig", 0.6f);
    m.SetVector("_CenterPos", {1, 2, 3, 4});
    engine::Shader::SetGlobalVector("_WindowsCorrection", {320, 200, 0, 0});
    engine::Shader::EnableKeyword("MOTIONBLUREDGE_NORMAL");
    engine::Shader::EnableKeyword("MOTIONBLUREDGE_DEBUG");
    // Enabled and then disabled again, so that the record must hold the set of keywords as it
    // stands at the draw, not each one that was ever enabled.
    engine::Shader::DisableKeyword("MOTIONBLUREDGE_DEBUG");
    engine::Graphics::Blit(*src, *dst, m);
    // If the recorder kept a reference to the globals instead of their values, the first draw
    // would now show {1, 1, 0, 0} and the check on 320 x 200 would fail.
    engine::Shader::SetGlobalVector("_WindowsCorrection", {1, 1, 0, 0});  // after the draw
    engine::Graphics::Blit(*dst, *src);
    ASSERT_EQ(Drawn().blits.size(), 2u);
    const auto& b = Drawn().blits[0];
    EXPECT_EQ(b.sourceWidth, 320);
    EXPECT_EQ(b.destinationWidth, 160);
    // The literal must be 0.6f: a float widened to double is about 0.60000002, which does not
    // equal the double 0.6.
    EXPECT_EQ(b.properties["_AccumOrig"], 0.6f);
    EXPECT_EQ(b.properties["_CenterPos"], (engine::Json{1, 2, 3, 4}));
    EXPECT_EQ(b.properties["_MainTex"]["texture"], dst->id());
    EXPECT_EQ(b.globals["_WindowsCorrection"], (engine::Json{320, 200, 0, 0}));
    EXPECT_EQ(b.globalKeywords, std::vector<std::string>{"MOTIONBLUREDGE_NORMAL"});
    EXPECT_EQ(Drawn().blits[1].shader, "") << "a plain copy";
    EXPECT_EQ(m.GetTexture("_MainTex"), dst) << "a draw does not change the material";
}

TEST_F(RenderingTest, MaterialPropertiesReadBackAndUnsetOnesAreZero) {
    engine::Material m;
    EXPECT_EQ(m.shader()->name(), "Standard");
    m.SetColor("_Color", {0.1f, 0.2f, 0.3f, 0.4f});
    m.SetFloat("_Gloss", 2);
    // Colours and vectors share one store: red, green, blue and alpha read back as x, y, z and w.
    EXPECT_EQ(m.GetVector("_Color"), (engine::Vector4{0.1f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(m.GetFloat("_Gloss"), 2);
    // An unset property reads as zero, the same as one set to zero; HasProperty is what tells them
    // apart.
    EXPECT_EQ(m.GetFloat("_Missing"), 0);
    EXPECT_EQ(m.GetTexture("_MainTex"), nullptr);
    EXPECT_FALSE(m.HasProperty("_Missing"));
    // Keywords are a set: enabling one twice leaves one entry.
    m.EnableKeyword("FOG");
    m.EnableKeyword("FOG");
    EXPECT_EQ(m.keywords().size(), 1u);
    EXPECT_EQ(engine::Shader::Find("NoSuchShader"), nullptr);
}

TEST_F(RenderingTest, ReleasingARenderTextureFreesItOnceAndStopsDrawsIntoIt) {
    auto rt = RenderTexture::Create(64, 64);
    // The id is noted now because the object is gone by the time the released ids are counted.
    uint64_t id = rt->id();
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    // Release frees the image but not the object, so passing it on is still valid C++; the draw is
    // dropped and not recorded.
    engine::Graphics::Blit(*rt, *rt);
    EXPECT_TRUE(Drawn().blits.empty());
    // Destroying the object after an explicit Release must not hand the id to the renderer a
    // second time, hence the count of exactly 1.
    rt.reset();
    EXPECT_EQ(std::count(media.renderer.releasedTextures.begin(),
                         media.renderer.releasedTextures.end(), id),
              1);
}

TEST_F(RenderingTest, TheSunsShadowsAreLimitedByTheQualityLevel) {
    Scene();  // a sun with soft shadows
    struct Case {
        int level;
        engine::ShadowMode shadows;
    };
    // The sun asks for soft shadows throughout, so what is drawn is the level's own limit: none,
    // hard, then soft.
    for (Case c : {Case{0, engine::ShadowMode::None}, Case{1, engine::ShadowMode::Hard},
                   Case{2, engine::ShadowMode::Soft}}) {
        engine::QualitySettings::SetQualityLevel(c.level);
        Step(1);
        EXPECT_EQ(Drawn().sunShadows, c.shadows) << "level " << c.level;
    }
    // The level is still 2 from the last case, which allows soft shadows, so None here can come
    // only from the sun being inactive.
    engine::Find("Sun")->SetActive(false);
    Step(1);
    EXPECT_EQ(Drawn().sunShadows, engine::ShadowMode::None) << "no sun, no shadows";
}

TEST_F(RenderingTest, QualityLevelsComeFromTheContentAndSettingOneIsClamped) {
    EXPECT_EQ(engine::QualitySettings::names(),
              (std::vector<std::string>{"Low", "Medium", "High"}));
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 1);
    engine::QualitySettings::SetQualityLevel(2);
    EXPECT_EQ(engine::QualitySettings::current().msaa, 4);
    EXPECT_EQ(engine::QualitySettings::current().drawDistance, 1000);
    // There are three levels, 0 to 2: 7 becomes the last and -1 the first, with no wrapping round.
    engine::QualitySettings::SetQualityLevel(7);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    engine::QualitySettings::SetQualityLevel(-1);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
}

TEST_F(RenderingTest, TheDrawDistanceCutsTheFarPlane) {
    auto& cam = *Scene().GetComponent<engine::Camera>();
    cam.farClipPlane = 5000;
    engine::QualitySettings::SetQualityLevel(0);  // 200 m
    Step(1);
    ASSERT_EQ(Drawn().cameras.size(), 1u);
    // The field of view of 60 and near plane of 0.3 are the camera's defaults, since the scene
    // sets neither; the far plane is the level's 200 instead of the camera's 5000.
    engine::Matrix4 cut = engine::Matrix4::Perspective(60, 1280.0f / 720.0f, 0.3f, 200);
    // These two entries map depth and are the ones that change with the near and far planes, so
    // they show which far plane was used.
    EXPECT_FLOAT_EQ(Drawn().cameras[0].projection.m[2][2], cut.m[2][2]);
    EXPECT_FLOAT_EQ(Drawn().cameras[0].projection.m[3][2], cut.m[3][2]);
    EXPECT_NE(cam.projectionMatrix().m[2][2], cut.m[2][2]) << "the camera keeps its own far plane";
    // The nearer of the two planes wins: min(50, 200) = 50, where before it was min(5000, 200) =
    // 200.
    cam.farClipPlane = 50;  // nearer than the draw distance: kept
    Step(1);
    EXPECT_FLOAT_EQ(Drawn().cameras[0].projection.m[2][2],
                    engine::Matrix4::Perspective(60, 1280.0f / 720.0f, 0.3f, 50).m[2][2]);
}

TEST_F(RenderingTest, AScreenshotIsAPngOfTheScreenWrittenAfterTheFrame) {
    Scene();
    std::string file = (tempDir / "screenshot1.png").string();
    EXPECT_FALSE(engine::File::Exists(file));
    // This call only asks for the picture; the file appears during the next step.
    engine::ScreenCapture::CaptureScreenshot(file);
    EXPECT_FALSE(engine::File::Exists(file)) << "written once the frame is drawn";
    Step(1);
    EXPECT_TRUE(engine::File::Exists(file));
    int w = 0, h = 0, n = 0;
    // Reads the size from the image's header without decoding its pixels.
    ASSERT_TRUE(stbi_info(file.c_str(), &w, &h, &n));
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    std::vector<std::string> names = EventNames();
    auto shot = std::find(names.begin(), names.end(), "screenshot");
    ASSERT_NE(shot, names.end());
    // Names and events are in the same order, so the position of the name is the index of its
    // event; the assertion above keeps the index inside the list.
    const auto& e = events[shot - names.begin()];
    EXPECT_EQ(e["file"], file);
    EXPECT_EQ(e["width"], 1280);
}

// Nothing the disk refuses is traced as written, and no screenshot replaces a file.
TEST_F(RenderingTest, AScreenshotThatCannotBeWrittenWhollyIsAnErrorAndLeavesNothing) {
    std::string missing = (tempDir / "no such dir" / "shot.png").string();
    std::string existing = (tempDir / "kept.png").string();
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before any screenshot is tried.
    std::ofstream(existing) << "the player's own file";
    std::string full = (tempDir / "full.png").string();
    struct Case {
        std::string file;
        const char* why;
        rlim_t sizeLimit;  // bytes a file may grow to: a disk that fills up
    } cases[] = {
        {missing, "No such file or directory", RLIM_INFINITY},
        {existing, "the file exists already", RLIM_INFINITY},
        {full, "File too large", 100},
    };
    for (const Case& c : cases) {
        // Emptied for each case, or the single error expected below would be counted together with
        // those of the cases before.
        errors.clear();
        events.clear();
        engine::ScreenCapture::CaptureScreenshot(c.file);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        // Only the soft limit is changed. A process without privileges cannot raise its hard limit
        // again, so lowering that one would last for the rest of the test run.
        limit.rlim_cur = c.sizeLimit;
        // Writing past the limit sends SIGXFSZ, which by default ends the process. Ignored, the
        // write returns EFBIG instead, whose text is "File too large".
        auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
        setrlimit(RLIMIT_FSIZE, &limit);
        Step(1);
        // The limit and the signal handler belong to the whole process, so both are put back
        // before the checks: a failed assertion returns at once and would leave them changed for
        // later tests.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        ASSERT_EQ(errors.size(), 1u) << c.file;
        EXPECT_EQ(errors[0], "cannot write the screenshot \"" + c.file + "\": " + c.why);
        auto names = EventNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "screenshot"), 0) << c.file;
    }
    EXPECT_FALSE(std::filesystem::exists(full)) << "no half-written picture is left behind";
    std::ifstream kept(existing);
    std::string text((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_EQ(text, "the player's own file");
}

// Runs an engine on `contentDir` and returns its error lines about quality.json and the
// number of quality levels it read.
std::pair<std::vector<std::string>, int> QualityOf(const std::filesystem::path& contentDir,
                                                   const std::filesystem::path& scratch) {
    std::vector<std::string> errors;
    // The sink writes to a local vector by reference, so it must be detached before this function
    // returns. Only lines naming quality.json are kept; other messages of the engine do not affect
    // the count.
    int sink = engine::Log::AttachSink([&](engine::LogLevel, std::string_view l) {
        if (l.find("quality.json") != std::string_view::npos) errors.emplace_back(l);
    });
    engine::Log::SetEcho(false);
    int levels = 0;
    {
        // Declared before the engine, so it is destroyed after it: the engine never outlives the
        // media installed in it. The block ends both while the sink still listens, so lines logged
        // on shutdown are caught too.
        engine::HeadlessMedia media;
        engine::EngineConfig config;
        config.contentDir = contentDir;
        config.settingsFile = scratch / "settings.json";
        engine::Engine eng(config);
        media.Install(eng);
        levels = engine::QualitySettings::levelCount();
        // Setting a level must be harmless even when the file gave none; the level then stays 0.
        engine::QualitySettings::SetQualityLevel(3);
        if (levels == 0) {
            EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
        }
    }
    engine::Log::DetachSink(sink);
    engine::Log::SetEcho(true);
    return {errors, levels};
}

TEST(QualityFileTest, ABrokenQualityFileIsOneErrorAndNoLevels) {
    // The error is a part of the expected line, not the whole. The large numbers are chosen to
    // look valid if cut to 32 bits: 4294967300 is 2^32 + 4 and would become 4 samples, 4294967297
    // would become 1. 1e39 is beyond the largest float, about 3.4e38.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"levels": [{"name": "A", "msaa": 3}]})", "level 0: \"msaa\" is 0, 2, 4 or 8"},
        {R"({"levels": [{"name": "A", "msaa": 4294967300}]})",
         "level 0: a value of level \"A\" has the wrong type or is out of range"},
        {R"({"levels": [{"name": "A", "drawDistance": 1e39}]})", "out of range"},
        {R"({"levels": [{"name": "A"}], "default": 4294967297})",
         "\"default\" is a level's number"},
        {R"({"levels": [{"name": "A"}], "levels": []})", "appears twice"},
        {R"({"levels": [{"name": "A", "fog": "yes"}]})", "has the wrong type"},
        {R"({"levels": [{"name": "A", "shadowResolution": 100000}]})",
         "\"shadowResolution\" is 256 .. 8192 texels"},
        {R"({"levels": [{"name": "A", "anisotropy": 0.5}]})", "\"anisotropy\" is 1 (off) .. 16"},
        {R"({"levels": [{"name": "A", "anisotropy": 32}]})", "\"anisotropy\" is 1 (off) .. 16"},
        {R"({"levels": [{"name": "A", "particles": -1}]})",
         "\"particles\" and \"skidMarks\" are 0"},
        {R"({"levels": [{"name": "A", "skidMarks": 100000}]})", "are 0 (off) .. 65536"},
    };
    auto dir = std::filesystem::temp_directory_path() / "throttle-quality-test";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        // Opening the file truncates the previous case's text, and the temporary stream closes it
        // before the engine below reads it.
        std::ofstream(dir / "quality.json") << c.text;
        auto [errors, levels] = QualityOf(dir, dir);
        // One bad value discards the whole file: no level is kept, not even with its other values.
        EXPECT_EQ(levels, 0) << c.text;
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
    std::filesystem::remove_all(dir);
}

TEST(QualityFileTest, TheGamesQualityLevelsRead) {
    auto [errors, levels] = QualityOf(THROTTLE_CONTENT_DIR, std::filesystem::temp_directory_path());
    // The message is evaluated only when the check fails, that is when there is an error, so
    // front() is not called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_GE(levels, 3) << "the settings screen's stored default is the third entry";
}

TEST(MeshTest, EveryTriangleFacesOutwardWithItsNormals) {
    using engine::PrimitiveMesh;
    // The loop runs over the enum's table of names, so a new kind of mesh is checked as soon as it
    // is listed there.
    for (auto [kind, name] : engine::EnumNames<PrimitiveMesh>::kNames) {
        const engine::Mesh& m = engine::PrimitiveMeshData(kind);
        ASSERT_FALSE(m.indices.empty()) << name;
        ASSERT_EQ(m.indices.size() % 3, 0u) << name;
        EXPECT_EQ(m.normals.size(), m.vertices.size()) << name;
        for (size_t i = 0; i < m.indices.size(); i += 3) {
            uint32_t a = m.indices[i], b = m.indices[i + 1], c = m.indices[i + 2];
            // In the left-handed world a front face is clockwise, and this product points out of
            // it. For a = (0,0,0), b = (0,0,1), c = (1,0,0) it is (0,1,0): the triangle faces up.
            engine::Vector3 face =
                engine::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
            // Strictly greater, so a triangle without area fails as well: its cross product is
            // zero. The first corner's normal stands for the triangle, and need only lie on the
            // same side as the face.
            EXPECT_GT(engine::Dot(face, m.normals[a]), 0) << name << " triangle " << i / 3;
        }
        for (engine::Vector3 v : m.vertices) {
            // Each shape fits a cube of side 1 centred on the origin, so an object's scale is an
            // upper bound on its size; the small slack is for float rounding.
            EXPECT_LE(std::abs(v.x), 0.5f + 1e-5f) << name;
            EXPECT_LE(std::abs(v.y), 0.5f + 1e-5f) << name;
            EXPECT_LE(std::abs(v.z), 0.5f + 1e-5f) << name;
        }
    }
}

}  // namespace
