// The F1 developer overlay on Dear ImGui's SDL2 and OpenGL3 backends.
#include "platform/sdl/dev_overlay.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <numeric>

#include "engine/rendering.h"
#include "engine/scene.h"
#include "platform/core/engine.h"
#include "platform/sdl/window.h"

namespace sdl {

// Draws a Dear ImGui window over the frame with frame times, the quality level and a tree of the
// open scenes. Init has to succeed and Attach has to hand over the engine before anything shows;
// BeginFrame then flips visibility from the game's own input, and RenderUi records the frame time
// and calls Draw. HandleEvent feeds ImGui and decides which SDL events stay away from the game.
DevOverlay::~DevOverlay() {
    // ready_ is set at the end of a successful Init, so an overlay that never started has nothing
    // to tear down here. The backends go before the context they are attached to.
    if (!ready_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool DevOverlay::Init(Window& window, std::string& error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the game
    if (!ImGui_ImplSDL2_InitForOpenGL(window.handle(), window.context()) ||
        !ImGui_ImplOpenGL3_Init(window.gles() ? "#version 300 es" : "#version 330 core")) {
        error = "the developer overlay cannot start";
        ImGui::DestroyContext();
        return false;
    }
    ready_ = true;
    return true;
}

void DevOverlay::Attach(engine::Engine& engine) {
    engine_ = &engine;
    engine.AddSubsystem(this);
}

bool DevOverlay::HandleEvent(const SDL_Event& e) {
    // While hidden, ImGui sees no events and none are held back from the game.
    if (!ready_ || !visible_) return false;
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    bool pointer = e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN ||
                   e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEWHEEL;
    bool keys = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
    return (pointer && io.WantCaptureMouse) || (keys && io.WantCaptureKeyboard);
}

void DevOverlay::ObjectTree(const engine::SceneObject& o) {
    const bool leaf = o.transform().children().empty();
    // The label is "node" for all objects, so the object's address is what keeps ImGui's open
    // state apart for siblings, even those with equal names.
    ImGui::PushID(&o);
    // Grey follows the whole parent chain, the suffix the object's own flag: an active child of an
    // inactive parent is grey without "(inactive)".
    if (!o.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(140, 140, 140, 255));
    bool open = ImGui::TreeNodeEx("node", leaf ? ImGuiTreeNodeFlags_Leaf : 0, "%s%s",
                                  o.name().c_str(), o.activeSelf() ? "" : "  (inactive)");
    if (!o.activeInHierarchy()) ImGui::PopStyleColor();
    if (open) {
        for (const auto& c : o.components())
            ImGui::BulletText("%s%s", c->type().name().c_str(), c->enabled() ? "" : " (disabled)");
        for (const engine::Transform* child : o.transform().children())
            ObjectTree(child->object());
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void DevOverlay::BeginFrame() {
    if (engine_ && engine_->input().KeyDown_("f1")) visible_ = !visible_;
}

void DevOverlay::RenderUi(const engine::DrawList&) {
    // Stored before Draw runs, so filled_ is at least 1 when the mean divides by it. With 120
    // slots, next_ goes from 119 back to 0 and filled_ stays at 120.
    frameTimes_[next_] = frameSeconds_ * 1000;
    next_ = (next_ + 1) % frameTimes_.size();
    filled_ = std::min(filled_ + 1, frameTimes_.size());
    if (ready_ && visible_ && engine_) Draw();
}

namespace {
std::string QualityName() {
    std::vector<std::string> names = engine::QualitySettings::names();
    int level = engine::QualitySettings::GetQualityLevel();
    // With the names Low and High, level 1 gives "1 High", while -1 or 2 gives "default".
    return level >= 0 && level < static_cast<int>(names.size())
               ? std::to_string(level) + " " + names[static_cast<size_t>(level)]
               : "default";
}
}  // namespace

void DevOverlay::Draw() {
    engine::Engine& eng = *engine_;
    const float frameSeconds = frameSeconds_;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({10, 10}, ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize({360, 480}, ImGuiCond_FirstUseEver);
    ImGui::Begin("Developer (F1)");
    // The ring fills from index 0, so its first `filled_` entries are the ones seen.
    float mean = std::accumulate(frameTimes_.begin(),
                                 frameTimes_.begin() + static_cast<long>(filled_), 0.0f) /
                 static_cast<float>(filled_);
    ImGui::Text("frame %.2f ms (%.0f fps), mean of %zu: %.2f ms", frameSeconds * 1000,
                frameSeconds > 0 ? 1 / frameSeconds : 0.0f, filled_, mean);
    // Starting at next_ puts the oldest frame at the left and the newest at the right; the scale
    // is fixed at 0 to 50 ms.
    ImGui::PlotLines("##frames", frameTimes_.data(), static_cast<int>(frameTimes_.size()),
                     static_cast<int>(next_), nullptr, 0, 50, {0, 40});
    ImGui::Text("quality: %s", QualityName().c_str());
    ImGui::Separator();
    auto scene = [&](engine::Scene& s, const char* label) {
        if (ImGui::TreeNodeEx(label, ImGuiTreeNodeFlags_DefaultOpen, "%s", label)) {
            for (engine::SceneObject* root : s.rootObjects())
                ObjectTree(*root);
            ImGui::TreePop();
        }
    };
    for (engine::Scene* s : eng.world().openScenes())
        scene(*s, s->name().c_str());
    scene(eng.world().persistentScene(), "(kept across loads)");
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace sdl
