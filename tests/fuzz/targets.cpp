// The fuzz targets' bodies. One engine lives for the whole run (as in the game, where
// scenes come and go under one engine); each input is built and thrown away.
#include "tests/fuzz/targets.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>

#include "engine/content.h"
#include "engine/log.h"
#include "engine/reflect.h"
#include "game/RegisterTypes.h"
#include "links/LinkButtons.h"
#include "packages/virtual_input/TouchLayout.h"
#include "platform/core/content_file.h"
#include "platform/core/engine.h"
#include "platform/core/settings_store.h"
#include "platform/headless/headless_media.h"
#include "platform/headless/input_script.h"
#include "platform/media/audio_decode.h"
#include "platform/media/image_decode.h"
#include "platform/media/obj_reader.h"

namespace fuzz {
namespace fs = std::filesystem;

namespace {

// A scratch folder of this process, for the files the settings target reads.
const fs::path& Scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("throttle-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The game's engine on the game's content, every component type registered, the log quiet.
engine::Engine& TheEngine() {
    static engine::HeadlessMedia media;
    static std::unique_ptr<engine::Engine> eng = [] {
        engine::Log::SetEcho(false);
        RegisterAllTypes(engine::Registry::Get());
        engine::EngineConfig config;
        config.contentDir = THROTTLE_CONTENT_DIR;
        config.settingsFile = Scratch() / "engine-settings.json";
        auto e = std::make_unique<engine::Engine>(config);
        media.Install(*e);
        e->loader().LoadBuildList();
        return e;
    }();
    return *eng;
}

std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

int SceneLoader(const uint8_t* data, size_t size) {
    engine::Engine& eng = TheEngine();
    engine::ParsedFile file;
    file.path = "fuzz.json";
    std::string error;
    if (!engine::ParseJson(Text(data, size), file.doc, error) || !file.doc.is_object()) return 0;
    if (engine::Scene* scene = eng.loader().Build(file, "fuzz", -1)) eng.world().CloseScene(*scene);
    return 0;
}

int InputScript(const uint8_t* data, size_t size) {
    engine::Engine& eng = TheEngine();  // clicks by path look for objects
    engine::InputScript script;
    std::string error;
    if (!script.Parse(std::string(Text(data, size)), "fuzz.jsonl", error)) return 0;
    script.CheckAxes(eng.input(), error);
    engine::InputState input;
    for (int64_t frame = 1; frame <= std::min<int64_t>(script.lastFrame() + 1, 64); ++frame) {
        script.Apply(frame, input);
        input.BeginFrame(1.0f / 60);
    }
    return 0;
}

int SettingsFile(const uint8_t* data, size_t size) {
    TheEngine();  // quiet log
    const fs::path file = Scratch() / "settings.json";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) return 0;
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    engine::SettingsStore store;
    store.Open(file);
    // A file set aside is gone from its place; clear the aside copies for the next input.
    std::error_code ec;
    for (const char* aside : {"settings.json.corrupt", "settings.json.corrupt-2"})
        fs::remove(Scratch() / aside, ec);
    return 0;
}

int AudioDecoders(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string error;
    engine::DecodeWav(bytes, "fuzz", error);
    engine::DecodeOgg(bytes, "fuzz", error);
    return 0;
}

// The decoder every picture of the game goes through, with or without a window.
int Texture(const uint8_t* data, size_t size) {
    engine::DecodedImage image;
    std::string error;
    engine::DecodePng(Text(data, size), image, error);
    return 0;
}

int ObjReader(const uint8_t* data, size_t size) {
    engine::Mesh mesh;
    std::string error;
    engine::ParseObj(std::string(Text(data, size)), "fuzz.obj", mesh, error);
    return 0;
}

// The input as a links.json (read and checked class by class), and as one address of each
// form.
int LinksFile(const uint8_t* data, size_t size) {
    TheEngine();  // quiet log
    engine::ContentJson file;
    std::string error;
    if (!engine::ParseJson(Text(data, size), file.doc, error) || !file.doc.is_object())
        file.error = "fuzz.json: " + error;
    CheckLinks(file);
    for (const LinkClass* c : kLinkClasses)
        LinkFormProblem(c->form, Text(data, size));
    return 0;
}

int TouchLayout(const uint8_t* data, size_t size) {
    engine::ContentJson doc;
    if (!engine::ParseJson(Text(data, size), doc.doc, doc.error) || !doc.doc.is_object()) return 0;
    // Each layout the file names, placed on a phone and on a tablet in both orientations.
    if (!doc.doc.contains("layouts") || !doc.doc["layouts"].is_object()) return 0;
    for (auto& [name, list] : doc.doc["layouts"].items()) {
        VirtualInput::Layout layout;
        std::string error;
        if (!VirtualInput::LoadLayout(doc, "fuzz.json", name, layout, error)) continue;
        for (auto [w, h, ppm] : {std::tuple{2400.0f, 1080.0f, 15.7f},
                                 {1080.0f, 2400.0f, 15.7f},
                                 {2048.0f, 1536.0f, 10.4f},
                                 {320.0f, 240.0f, 3.0f}})
            VirtualInput::PlaceControls(layout, w, h, ppm);
    }
    return 0;
}

Target FindTarget(std::string_view name) {
    if (name == "scene_loader") return SceneLoader;
    if (name == "input_script") return InputScript;
    if (name == "settings") return SettingsFile;
    if (name == "audio") return AudioDecoders;
    if (name == "texture") return Texture;
    if (name == "obj") return ObjReader;
    if (name == "links") return LinksFile;
    if (name == "touch_layout") return TouchLayout;
    return nullptr;
}

}  // namespace fuzz
