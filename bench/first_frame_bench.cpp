// The first frame of level "1" headless, inside the process: the engine made as the runner
// makes it, the level loaded, then one frame timed (the font is read by the first frame that
// lays out text). One figure per process, since the font stays loaded once read; run it a
// few times.
//
//     taskset -c 3 build/dev/bench/bench_first_frame [level]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/resource.h>

#include "engine/reflect.h"
#include "engine/scenes.h"
#include "game/GameStart.h"
#include "game/RegisterTypes.h"
#include "platform/bullet/physics_world.h"
#include "platform/core/engine.h"
#include "platform/headless/headless_media.h"

int main(int argc, char** argv) {
    std::string level = argc > 1 ? argv[1] : "1";
    RegisterAllTypes(engine::Registry::Get());
    engine::EngineConfig config;
    config.contentDir = THROTTLE_CONTENT_DIR;
    config.settingsFile = std::filesystem::temp_directory_path() / "throttle-first-frame.json";
    config.screenWidth = 1280;
    config.screenHeight = 720;
    engine::HeadlessMedia media;
    media.audio.keepEvents = false;
    engine::Engine eng(config);
    media.Install(eng);
    engine::bullet::PhysicsWorld physics;
    StartGame();
    if (!eng.loader().LoadBuildList()) return 2;
    int index = eng.loader().IndexOf(level);
    if (index < 0 || !eng.loader().LoadNow(index, engine::LoadMode::Single)) return 2;
    using Clock = std::chrono::steady_clock;
    // Page faults too: a frame that touches memory for the first time waits for the system.
    auto faults = [] {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_minflt + u.ru_majflt;
    };
    long faults0 = faults();
    Clock::time_point start = Clock::now();
    eng.Frame(1.0f / 60);
    double first = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    long faults1 = faults();
    start = Clock::now();
    eng.Frame(1.0f / 60);
    double second = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    std::printf("first frame %.1f us (%ld page faults), second frame %.1f us (%ld)\n", first,
                faults1 - faults0, second, faults() - faults1);
    return 0;
}
