// What the user interface asks the renderer to draw each frame: the widgets, then the
// immediate-mode GUI, in order (later on top). Everything is in screen pixels with the
// origin at the top left (GUI space, engine/screen.h); the renderer draws the commands as
// they stand and keeps nothing from one frame to the next.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/screen.h"

namespace engine {

struct DrawCommand {
    enum class Kind {
        Rect,   // `rect` filled with `color`
        Image,  // the picture `image` (a content path) stretched over `rect`, tinted by `color`
        Text,   // one line of `text`, its baseline starting at `origin`
        // What the screen showed just before a single load replaced the open scenes (the
        // cover of the scene change), over `rect` at `color`'s alpha; a renderer that kept no
        // such picture fills `rect` with `color`.
        LastScreen,
    };
    Kind kind = Kind::Rect;
    Rect rect;
    Color color;
    Rect clip;  // nothing outside it is drawn
    std::string image;
    std::string text;    // UTF-8
    Vector2 origin;      // Text: left end of the baseline
    float fontSize = 0;  // Text: pixels (the font's em height, bundled font)
};

class DrawList {
  public:
    void AddRect(const Rect& r, Color color);
    void AddImage(const Rect& r, const std::string& image, Color color);
    void AddLastScreen(const Rect& r, Color color);
    // Text laid out in `r` as `alignment` says, one command per line; `wordWrap` breaks
    // lines at blanks to fit the width.
    void AddText(const Rect& r, std::string_view text, float fontSize, Color color,
                 TextAnchor alignment, bool wordWrap = false);

    // Commands added until PopClip are clipped to `r` (inside the present clip).
    void PushClip(const Rect& r);
    // Rectangles, clips and font sizes given from now on are multiplied by `factor` (the
    // immediate-mode GUI's scale); 1 draws them as given.
    void SetScale(float factor) { scale_ = factor; }
    void PopClip();

    const std::vector<DrawCommand>& commands() const { return commands_; }
    void Clear();

  private:
    DrawCommand& Add(DrawCommand::Kind kind, const Rect& r, Color color);
    Rect Clip() const;

    Rect Scaled(const Rect& r) const {
        return {r.x * scale_, r.y * scale_, r.width * scale_, r.height * scale_};
    }

    std::vector<DrawCommand> commands_;
    std::vector<Rect> clips_;
    std::vector<DrawCommand> spare_;       // cleared commands, their buffers kept
    std::vector<std::string_view> lines_;  // AddText's line breaking
    float scale_ = 1;
};

}  // namespace engine
