// What each fuzz target does with one input: the scene loader with every game component
// type, scripted input, the settings file, the audio decoders, the picture decoder, the OBJ
// reader, the link buttons' addresses and the touch layouts. The libFuzzer programs
// (fuzz_main.cpp) call these, and so does the regression test, which replays every input a
// fuzzer once broke (tests/fuzz/regressions/<target>/) in the ordinary test build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzz {

// Each returns 0; a fault shows as a crash or a sanitizer report.
int SceneLoader(const uint8_t* data, size_t size);
int InputScript(const uint8_t* data, size_t size);
int SettingsFile(const uint8_t* data, size_t size);
int AudioDecoders(const uint8_t* data, size_t size);
int Texture(const uint8_t* data, size_t size);
int ObjReader(const uint8_t* data, size_t size);
int LinksFile(const uint8_t* data, size_t size);
// The on-screen control layouts (touch_controls.json): read, then placed on a few screens.
int TouchLayout(const uint8_t* data, size_t size);

// The target of that name ("scene_loader", "input_script", "settings", "audio", "texture",
// "obj", "links", "touch_layout"), or null.
using Target = int (*)(const uint8_t*, size_t);
Target FindTarget(std::string_view name);

}  // namespace fuzz
