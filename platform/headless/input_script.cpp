// Reading, playing and recording scripted input.
#include "platform/headless/input_script.h"

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "engine/log.h"
#include "engine/scene.h"
#include "engine/trace.h"
#include "platform/core/content_file.h"
#include "platform/core/file_write.h"
#include "platform/core/input_state.h"

namespace engine {
namespace {

// Plays input events from JSON lines into an InputState and writes such lines while recording.
// Parse checks each line once and keeps only its frame and its place in the text; Apply finds a
// frame's lines by binary search, parses them again and hands them to ApplyEvent, which trusts
// those checks. A press queues its own release for the following frame, so Apply should be called
// for each frame in turn. The function that finds a widget for a click by path is shared by all
// scripts and is empty until set. InputRecorder counts the bytes of whole lines so that a failed
// write can be cut off again.
std::function<std::optional<Vector2>(SceneObject&)>& Locator() {
    static std::function<std::optional<Vector2>(SceneObject&)> locate;
    return locate;
}

// Names match exactly, in lower case. ApplyEvent dereferences the result without a test, which
// holds because Check has refused unknown phases.
std::optional<TouchPhase> PhaseOf(const std::string& s) {
    if (s == "began") return TouchPhase::Began;
    if (s == "moved") return TouchPhase::Moved;
    if (s == "stationary") return TouchPhase::Stationary;
    if (s == "ended") return TouchPhase::Ended;
    if (s == "cancelled") return TouchPhase::Cancelled;
    return std::nullopt;
}

bool IsNumber(const nlohmann::json& j) {
    float v = 0;
    return detail::JsonAs(j, v);
}

// The size is tested before the elements are read, so a short array is refused rather than indexed
// past its end.
bool IsPoint(const nlohmann::json& j) {
    return j.is_array() && j.size() == 2 && IsNumber(j[0]) && IsNumber(j[1]);
}

// Says what is wrong with one event, or "" when it is fine.
std::string Check(const nlohmann::json& e) {
    static const std::set<std::string> kKinds = {"down",  "up",      "press", "axis",
                                                 "touch", "pointer", "click", "text"};
    if (!e.is_object()) return "each line is a JSON object";
    // The type is tested before get, which would throw on a string. A frame of 0 is refused.
    if (!e.contains("frame") || !e["frame"].is_number_integer() || e["frame"].get<int64_t>() < 1)
        return "needs \"frame\": a whole number from 1";
    // Counts the keys that name an event: {"frame": 3, "down": "a", "up": "a"} gives 2 and
    // {"frame": 3} gives 0, and both are refused. Other unknown keys are not counted and pass.
    int kinds = 0;
    for (auto& [k, v] : e.items())
        kinds += kKinds.count(k);
    if (kinds != 1)
        return "needs exactly one of down, up, press, axis, touch, pointer, click, text";
    for (const char* k : {"down", "up", "press"}) {
        if (!e.contains(k)) continue;
        if (!e[k].is_string()) return fmt::format("\"{}\" takes a key name", k);
        if (!InputState::IsKeyName(e[k].get<std::string>()))
            return fmt::format("\"{}\" is not a key or button name (see engine/input.h)",
                               e[k].get<std::string>());
    }
    if (e.contains("text") && !e["text"].is_string()) return "\"text\" takes a string";
    if (e.contains("axis")) {
        float v = 0;
        if (!e["axis"].is_string() || !e.contains("value") || !detail::JsonAs(e["value"], v) ||
            v < -1 || v > 1)
            return "\"axis\" takes a name and a \"value\" from -1 to 1";
    }
    if (e.contains("touch")) {
        int id = 0;
        if (!e["touch"].is_number_integer()) return "\"touch\" takes a finger id";
        // Ids count from 0, so kMaxFingers itself is already out of range.
        if (!detail::JsonAs(e["touch"], id) || id < 0 || id >= InputState::kMaxFingers)
            return fmt::format("finger ids run from 0 to {}", InputState::kMaxFingers - 1);
        if (!e.contains("phase") || !e["phase"].is_string() ||
            !PhaseOf(e["phase"].get<std::string>()))
            return "a touch needs \"phase\": began, moved, ended or cancelled";
        if (!e.contains("x") || !e.contains("y") || !IsNumber(e["x"]) || !IsNumber(e["y"]))
            return "a touch needs \"x\" and \"y\" in pixels";
    }
    if (e.contains("pointer") && !IsPoint(e["pointer"])) return "\"pointer\" takes [x, y]";
    if (e.contains("click") && !IsPoint(e["click"]) && !e["click"].is_string())
        return "\"click\" takes [x, y] or a widget's object path";
    return "";
}

}  // namespace

// Replaces the earlier locator for every script; an empty function takes it away again.
void InputScript::SetWidgetLocator(std::function<std::optional<Vector2>(SceneObject&)> locate) {
    Locator() = std::move(locate);
}

bool InputScript::Load(const std::filesystem::path& file, std::string& error) {
    std::string text;
    if (!ReadWholeFile(file, text, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    return Parse(std::move(text), file.string(), error);
}

bool InputScript::Parse(std::string text, const std::string& name, std::string& error) {
    // Offsets into the text are 32 bits: a script (or what is added to it) past 4 GiB is
    // refused. Files are far smaller (the reader takes at most 64 MiB).
    if (text.size() > UINT32_MAX - text_.size()) {
        error = name + ": the script is too long";
        return false;
    }
    // Where the text and the line list stood before this script; a bad line cuts both back to
    // here.
    const size_t base = text_.size(), firstNew = lines_.size();
    if (text_.empty())
        text_ = std::move(text);
    else
        text_ += text;
    int number = 0;
    bool ok = true;
    // A last line without a newline ends at the text's size. For "a\nb" the lines span 0 to 1 and
    // 2 to 3, then start becomes 4 and the loop ends. Blank and comment lines still advance the
    // number, so errors name the line an editor shows.
    for (size_t start = base; start < text_.size();) {
        size_t end = std::min(text_.find('\n', start), text_.size());
        std::string_view line(text_.data() + start, end - start);
        const size_t offset = start;
        start = end + 1;
        ++number;
        // Skipping \r makes an empty line from a file with Windows line ends count as blank.
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        nlohmann::json e;
        std::string problem;
        if (ParseJson(line, e, problem)) problem = Check(e);
        if (!problem.empty()) {
            error = fmt::format("{}:{}: {}", name, number, problem);
            ok = false;
            break;
        }
        // try_emplace keeps the first line that moves an axis, the one CheckAxes will name.
        if (e.contains("axis")) axes_.try_emplace(e["axis"].get<std::string>(), name, number);
        int64_t frame = e["frame"].get<int64_t>();
        lastFrame_ = std::max(lastFrame_, frame);
        // Offsets are kept rather than pointers because text_ may move in memory when another
        // script is added.
        lines_.push_back(
            {frame, static_cast<uint32_t>(offset), static_cast<uint32_t>(line.size())});
    }
    if (!ok) {
        text_.resize(base);
        lines_.resize(firstNew);
        return false;
    }
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';  // the next text starts a line
    auto byFrame = [](const Line& a, const Line& b) { return a.frame < b.frame; };
    // Taken after the last push_back, since growing the vector would invalidate it.
    auto middle = lines_.begin() + static_cast<std::ptrdiff_t>(firstNew);
    // Both steps keep the order of equal frames, and older scripts go first. With 1, 5 already
    // held and 5, 2 added, the new part sorts to 2, 5 and the merge gives 1, 2, 5 (old), 5 (new).
    std::stable_sort(middle, lines_.end(), byFrame);
    std::inplace_merge(lines_.begin(), middle, lines_.end(), byFrame);
    return true;
}

// Stops at the first unknown axis in name order, which need not be the earliest in the file.
bool InputScript::CheckAxes(const InputState& input, std::string& error) const {
    for (const auto& [axis, where] : axes_)
        if (!input.IsAxisName(axis)) {
            error = fmt::format(
                "{}:{}: there is no axis \"{}\" (the axes of input.json, or \"joystick axis "
                "0\" to \"joystick axis 5\")",
                where.first, where.second, axis);
            return false;
        }
    return true;
}

// Releases are looked up for exactly this frame, so a skipped frame leaves its keys down. A press
// on lastFrame() is released one frame later, so playing must go one frame beyond it.
void InputScript::Apply(int64_t frame, InputState& input) {
    auto from = std::lower_bound(lines_.begin(), lines_.end(), frame,
                                 [](const Line& l, int64_t f) { return l.frame < f; });
    for (auto it = from; it != lines_.end() && it->frame == frame; ++it)
        ApplyEvent(frame,
                   nlohmann::json::parse(std::string_view(text_).substr(it->offset, it->length)),
                   input);
    // The releases of the last frame's presses come after the lines of this one.
    auto [begin, end] = releases_.equal_range(frame);
    for (auto it = begin; it != end; ++it)
        input.KeyUp(it->second);
    releases_.erase(begin, end);
}

// Reads the fields without testing their types; only events that have passed Check may come here.
void InputScript::ApplyEvent(int64_t frame, const nlohmann::json& e, InputState& input) {
    if (e.contains("down")) input.KeyDown(e["down"].get<std::string>());
    if (e.contains("up")) input.KeyUp(e["up"].get<std::string>());
    if (e.contains("press")) {
        input.KeyDown(e["press"].get<std::string>());
        // A press at frame 12 is stored under 13, outside the range that Apply(12) releases.
        releases_.emplace(frame + 1, e["press"].get<std::string>());
    }
    if (e.contains("text")) input.TextInput(e["text"].get<std::string>());
    if (e.contains("axis"))
        input.SetDeviceAxis(e["axis"].get<std::string>(), e["value"].get<float>());
    if (e.contains("touch"))
        input.TouchEvent(e["touch"].get<int>(), *PhaseOf(e["phase"].get<std::string>()),
                         {e["x"].get<float>(), e["y"].get<float>()});
    if (e.contains("pointer"))
        input.PointerMove({e["pointer"][0].get<float>(), e["pointer"][1].get<float>()});
    if (e.contains("click")) {
        std::optional<Vector2> at;
        // The path is looked up when the click is played, so the object may be created after the
        // script is read.
        if (e["click"].is_string()) {
            std::string path = e["click"].get<std::string>();
            SceneObject* target = Find(path);
            // Calling an empty std::function throws, so the locator is tested first. A missing
            // object, a missing locator and a locator without an answer all leave `at` empty and
            // end in the same error line.
            if (target && Locator()) at = Locator()(*target);
            if (!at) Log::Error("scripted click at frame {}: no widget at \"{}\"", frame, path);
        } else {
            at = Vector2{e["click"][0].get<float>(), e["click"][1].get<float>()};
        }
        if (!at) return;
        // Down and up within this frame: the widget clicks in this frame, and the next
        // click (in this frame or the next) starts from a released button.
        input.PointerMove(*at);
        input.PointerButton(0, true);
        input.PointerButton(0, false);
    }
}

// When the file cannot be created, fd_ is negative, ok() is false and Write does nothing.
InputRecorder::InputRecorder(const std::filesystem::path& file, bool replace)
    : file_(file), fd_(CreateForWriting(file, replace, error_)) {}

InputRecorder::~InputRecorder() {
    Finish();
}

// May be called more than once: fd_ becomes -1 after the first call, so later ones, including the
// destructor's, only repeat the result.
bool InputRecorder::Finish() {
    if (fd_ >= 0) {
        if (!FinishWriting(fd_, error_)) {
            Log::Error("the recording {} may be incomplete: {}", file_.string(), error_);
            lost_ = true;
        }
        fd_ = -1;
    }
    return !lost_;
}

void InputRecorder::Write(int64_t frame, nlohmann::json event) {
    if (fd_ < 0) return;
    nlohmann::json line = {{"frame", frame}};
    // Merges the event's keys into the line; a "frame" key in the event would replace the one
    // passed in.
    line.update(event);
    // Whole lines, unbuffered: a crash or a full disk leaves the lines before it intact.
    std::string text = Trace::JsonText(line) + "\n";
    if (!WriteAll(fd_, text, error_)) return Stop();
    // Counted only after the whole line has gone out, so written_ always marks the end of a
    // complete line.
    written_ += static_cast<int64_t>(text.size());
}

void InputRecorder::Stop() {
    Log::Error("recording to {} stopped: {}", file_.string(), error_);
    // Drops the part of a line that did get written. With written_ at 120 and a 40-byte line that
    // broke off after 15, the file is cut from 135 back to 120. This needs the descriptor, so it
    // comes before the close.
    if (::ftruncate(fd_, written_) != 0)
        Log::Error("the last line of {} may be cut short", file_.string());
    ::close(fd_);
    // Later Write calls now return at once, and Finish skips the flush and reports the loss
    // through lost_.
    fd_ = -1;
    lost_ = true;
}

}  // namespace engine
