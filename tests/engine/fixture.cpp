/*
 * Builds a whole engine around each test and takes it down again. SetUp registers the types, makes
 * a temp folder and hooks the log and trace into the fixture's vectors before it creates the
 * engine, so startup messages are captured too. Tests then load JSON scenes through the loader and
 * advance time with Step.
 */
#include "tests/engine/fixture.h"

#include <fstream>
#include <random>

#include "engine/reflect.h"
#include "game/RegisterTypes.h"

namespace testing_support {
namespace fs = std::filesystem;

void EngineTest::SetUp() {
    RegisterAllTypes(engine::Registry::Get());
    std::random_device rd;
    tempDir = fs::temp_directory_path() / ("throttle-test-" + std::to_string(rd()));
    fs::create_directories(tempDir);
    engine::Log::SetEcho(false);
    logId_ = engine::Log::AttachSink([this](engine::LogLevel level, std::string_view line) {
        (level == engine::LogLevel::Error ? errors : infos).emplace_back(line);
    });
    traceId_ = engine::Trace::Listen([this](std::string_view event, const nlohmann::json& f) {
        nlohmann::json e = f;
        e["event"] = event;
        events.push_back(std::move(e));
    });
    engine::EngineConfig config;
    config.contentDir = ContentDir();
    config.settingsFile = tempDir / "settings.json";
    engine_ = std::make_unique<engine::Engine>(config);
    InstallMedia();
    physics_ = std::make_unique<engine::bullet::PhysicsWorld>();
    engine_->loader().LoadBuildList();
}

void EngineTest::TearDown() {
    // The engine goes first, while physics and both listeners are still there. The listeners
    // capture this, so they must be removed before the fixture dies.
    engine_.reset();
    physics_.reset();
    engine::Trace::Unlisten(traceId_);
    engine::Log::DetachSink(logId_);
    engine::Log::SetEcho(true);
    std::error_code ec;
    fs::remove_all(tempDir, ec);
}

void EngineTest::Step(int n, float dt) {
    for (int i = 0; i < n; ++i)
        engine_->Frame(dt);
}

engine::Scene* EngineTest::LoadText(const std::string& json, std::string name) {
    fs::path file = tempDir / (name + ".json");
    // The temporary stream closes at the end of this statement, so the text is written out before
    // the loader opens the file.
    std::ofstream(file) << json;
    engine::Scene* s = engine_->loader().LoadFileNow(file, name, -1, engine::LoadMode::Single);
    EXPECT_NE(s, nullptr) << (errors.empty() ? "" : errors.back());
    return s;
}

std::vector<std::string> EngineTest::EventNames() const {
    std::vector<std::string> out;
    for (auto& e : events)
        out.push_back(e["event"].get<std::string>());
    return out;
}

}  // namespace testing_support
