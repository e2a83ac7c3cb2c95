// A backend the frame loop drives (physics, renderer, audio, devices). Each hook runs at its
// point of the frame; see docs/architecture.md, "The frame".
#pragma once

namespace engine {

class DrawList;
class SceneObject;

class Subsystem {
  public:
    virtual ~Subsystem() = default;
    // Step 1, after the input state is polled.
    virtual void BeginFrame() {}
    // Step 3, once per fixed step, after every fixed tick: advance by `dt` and deliver the
    // notifications of contacts that began in this step.
    virtual void FixedStep(float /*dt*/) {}
    // Step 8: draw the cameras and their post-processing (or record, headless).
    virtual void Render() {}
    // Step 8, after Render: the widgets and the immediate-mode GUI of this frame, in order,
    // in GUI space (platform/core/draw_list.h).
    virtual void RenderUi(const DrawList& /*list*/) {}
    // Step 8, last: present, and work that needs the finished frame (screen capture).
    virtual void EndFrame() {}
    // A scene has just been loaded and woken (its Init and OnEnable hooks ran): build what its
    // first frame would otherwise build, while the game is still loading.
    virtual void SceneLoaded() {}
    // Step 2: a single load replaced the open scenes and a fade covers the change; the screen
    // still shows the last frame of the scenes that were (a renderer keeps that picture for
    // the draw list's DrawCommand::Kind::LastScreen).
    virtual void ScenesReplaced() {}
    // An object is about to be freed (step 7, or a scene unload).
    virtual void ObjectDestroyed(SceneObject& /*object*/) {}
    // The app went to the background (false: sound stops until it is back) or came back.
    virtual void AppFocus(bool /*inFront*/) {}
    // The system is short of memory: drop what can be read or made again.
    virtual void LowMemory() {}
};

}  // namespace engine
