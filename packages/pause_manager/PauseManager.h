// The pause manager: the game's one paused state, shared by every scene and kept across
// scene loads, and the pause event that tells menus about each change. Pausing sets the
// engine's time scale to 0, so fixed steps, physics, delayed calls and waiting routines
// stand still while ticks, input, widgets and the GUI go on.
//
// Everything that pauses goes through SetStatus: the pause keys and the on-screen button
// (SumPause2), the pause menu's buttons (PauseMenuExample), and the app when it goes to
// the background (SetStatus(true); the player resumes from the pause menu).
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// A handler of the pause event: true when the game has just been paused, false when it has
// just been resumed.
using PauseAction = std::function<void(bool paused)>;

class PauseManager {
  public:
    // The paused state; false at program start. Scene loads leave it alone (each pause
    // manager component forces running when it starts).
    static inline bool status = false;

    static bool Status() { return status; }
    // Stores the state, writes "Pause status set to True" (or "False"), sets the time
    // scale (0 paused, 1 running) and, when the state changed, calls every handler of the
    // pause event with it. Every write does the first three, also an unchanged one.
    static void SetStatus(bool paused);

    // Adds a handler to the pause event; returns the id that removes it. Handlers run in
    // the order they subscribed. One unsubscribed by an earlier handler is not called; one
    // subscribed by a handler waits for the next change.
    static int Subscribe(PauseAction handler);
    static void Unsubscribe(int id);
    static size_t subscriberCount() { return handlers_.size(); }

  private:
    static bool IsSubscribed(int id);

    static inline std::vector<std::pair<int, PauseAction>> handlers_;
    static inline int lastId_ = 0;
};
