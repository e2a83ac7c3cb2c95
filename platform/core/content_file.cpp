// Checked reading of data files and JSON.
#include "platform/core/content_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "engine/scenes.h"
#include "platform/core/engine.h"

namespace engine {
namespace fs = std::filesystem;

bool ReadWholeFile(const fs::path& file, std::string& out, std::string& error, size_t limit) {
    // Non-blocking, so a FIFO does not wait for a writer; it is refused below.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno == ENOENT ? "no such file"
                                : std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        error = std::string("cannot be read: ") + std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        error = "is a folder, not a file";
        ok = false;
    } else if (!S_ISREG(st.st_mode)) {
        error = "is not a regular file (a device or a pipe)";
        ok = false;
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        error = fmt::format("is larger than {} MiB", limit >> 20);
        ok = false;
    }
    out.clear();
    if (ok) {
        // The file may grow while it is read: never take more than the limit.
        out.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        for (;;) {
            if (got == out.size()) {
                if (out.size() > limit) break;
                out.resize(std::min(limit + 1, out.size() + 4096));
            }
            ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::string("cannot be read: ") + std::strerror(errno);
                ok = false;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);
        if (ok && got > limit) {
            error = fmt::format("is larger than {} MiB", limit >> 20);
            ok = false;
        }
    }
    ::close(fd);
    if (!ok) out.clear();
    return ok;
}

namespace {

// Refusals raised from the parser's callback; they end the parse at once.
struct Refused {
    std::string what;
};

// Follows the parse to name the place of a problem ("objects[2].position") and checks the
// keys of each object and the nesting depth.
class Tracker {
  public:
    bool operator()(int /*depth*/, Json::parse_event_t event, Json& parsed) {
        using E = Json::parse_event_t;
        switch (event) {
            case E::object_start:
            case E::array_start:
                if (frames_.size() >= static_cast<size_t>(kMaxJsonDepth))
                    throw Refused{
                        fmt::format("lists and objects nest deeper than {} levels", kMaxJsonDepth)};
                frames_.emplace_back().array = event == E::array_start;
                break;
            case E::key: {
                Frame& f = frames_.back();
                std::string key = parsed.get<std::string>();
                if (!f.keys.insert(key).second) {
                    f.key.clear();  // the place is the object that holds it
                    throw Refused{fmt::format("the key \"{}\" appears twice", key)};
                }
                f.key = std::move(key);
                break;
            }
            case E::object_end:
            case E::array_end:
                frames_.pop_back();
                Next();
                break;
            case E::value:
                Next();
                break;
        }
        return true;
    }

    // Where the parse is: keys and list positions from the top ("" at the top).
    std::string Place() const {
        std::string out;
        for (const Frame& f : frames_) {
            if (f.array)
                out += fmt::format("[{}]", f.index);
            else if (!f.key.empty())
                out += (out.empty() ? "" : ".") + f.key;
        }
        return out;
    }

  private:
    struct Frame {
        bool array = false;
        size_t index = 0;  // arrays: the element being read
        std::string key;   // objects: the key being read
        std::set<std::string> keys;
    };
    void Next() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    }
    std::vector<Frame> frames_;
};

// "[json.exception.parse_error.101] parse error at line 1, ..." without its bracketed tag.
std::string WithoutTag(const char* what) {
    std::string s = what;
    if (!s.empty() && s[0] == '[') {
        size_t end = s.find("] ");
        if (end != std::string::npos) s = s.substr(end + 2);
    }
    return s;
}

}  // namespace

bool ParseJson(std::string_view text, Json& out, std::string& error) {
    Tracker tracker;
    auto at = [&] {
        std::string place = tracker.Place();
        return place.empty() ? std::string() : " at " + place;
    };
    try {
        out = Json::parse(text.begin(), text.end(), std::ref(tracker));
        return true;
    } catch (const Refused& r) {
        error = fmt::format("not valid{}: {}", at(), r.what);
    } catch (const Json::parse_error& e) {
        error = "not valid JSON: " + WithoutTag(e.what());
    } catch (const Json::exception& e) {
        // A number past what a double holds ("1e400") is the usual one.
        error = fmt::format("not valid JSON{}: {}", at(), WithoutTag(e.what()));
    }
    out = Json();
    return false;
}

ParsedFile ReadJsonFile(const fs::path& path) {
    ParsedFile f;
    f.path = path;
    std::string text, error;
    if (!ReadWholeFile(path, text, error)) {
        f.error = fmt::format("{}: {}", path.string(), error);
        return f;
    }
    if (!ParseJson(text, f.doc, error))
        f.error = fmt::format("{}: {}", path.string(), error);
    else if (!f.doc.is_object())
        f.error = fmt::format("{}: the file holds one JSON object", path.string());
    return f;
}

namespace {
// Whether `contentPath`, which stays inside `folder` by its name, leaves it once the symbolic
// links on the way are followed (a link inside the folder to a file outside it).
bool LeavesThroughALink(const fs::path& folder, const fs::path& contentPath) {
    std::error_code ec;
    fs::path root = fs::weakly_canonical(folder, ec);
    if (ec) return false;
    fs::path target = fs::weakly_canonical(folder / contentPath, ec);
    if (ec) return false;
    fs::path inside = target.lexically_relative(root);
    return inside.empty() || *inside.begin() == "..";
}
}  // namespace

std::string ContentPathProblem(std::string_view contentPath) {
    if (contentPath.empty()) return "an empty path";
    if (contentPath.find('\0') != std::string_view::npos) return "a path with a zero byte";
    fs::path p{std::string(contentPath)};
    if (p.is_absolute() || p.has_root_path())
        return "an absolute path (content paths are relative)";
    for (const fs::path& part : p)
        if (part == "..") return "a path out of the content folder (\"..\")";
    if (Engine::exists() && LeavesThroughALink(Application::contentPath(), p))
        return "a path out of the content folder (through a symbolic link)";
    return "";
}

}  // namespace engine
