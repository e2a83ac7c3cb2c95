// Checked reading of data files and JSON.
#include "platform/core/content_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// Builds the document from the parser's events, one step per event (the library's callback
// parser rescans the enclosing list or object at the end of each object and list in it,
// which is quadratic in their length), while it follows the place ("objects[2].position") to
// name where a problem is, and refuses a key that appears twice and runaway nesting.
class Builder {
  public:
    explicit Builder(Json& root) : root_(root) {}

    bool null() { return Put(nullptr); }
    bool boolean(bool v) { return Put(v); }
    bool number_integer(Json::number_integer_t v) { return Put(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return Put(v); }
    bool number_float(Json::number_float_t v, const std::string&) { return Put(v); }
    bool string(std::string& v) { return Put(std::move(v)); }
    bool binary(Json::binary_t& v) { return Put(Json::binary(std::move(v))); }
    bool start_object(size_t) { return Open(Json::object()); }
    bool start_array(size_t) { return Open(Json::array()); }
    bool end_object() { return Close(); }
    bool end_array() { return Close(); }

    bool key(std::string& k) {
        Frame& f = frames_.back();
        if (f.value->contains(k)) {
            f.key.clear();  // the place is the object that holds it
            return Refuse(fmt::format("the key \"{}\" appears twice", k));
        }
        f.key = std::move(k);
        return true;
    }

    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        // A syntax error says where it is itself (line and column); anything else, such as a
        // number past what a double holds ("1e400"), gets the place.
        syntax_ = e.id >= 100 && e.id < 200;
        problem_ = WithoutTag(e.what());
        return false;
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
    // What ended the parse: a refusal of ours (a repeated key, deep nesting), a syntax error
    // (its message says where), or another fault of the text (its place says where).
    const std::string& problem() const { return problem_; }
    bool refused() const { return refused_; }
    bool syntax() const { return syntax_; }

  private:
    struct Frame {
        Json* value;
        bool array = false;
        size_t index = 0;  // lists: the element being read
        std::string key;   // objects: the key being read
    };

    // The new value at the place being read; the list or object it goes into stays where it
    // is while it is open, so the frames' pointers hold.
    Json* Add(Json&& v) {
        if (frames_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = frames_.back();
        if (f.array) {
            f.value->push_back(std::move(v));
            return &f.value->back();
        }
        Json& slot = (*f.value)[f.key];
        slot = std::move(v);
        return &slot;
    }
    bool Put(Json&& v) {
        Add(std::move(v));
        Next();
        return true;
    }
    bool Open(Json&& container) {
        if (frames_.size() >= static_cast<size_t>(kMaxJsonDepth))
            return Refuse(
                fmt::format("lists and objects nest deeper than {} levels", kMaxJsonDepth));
        const bool array = container.is_array();
        frames_.push_back({Add(std::move(container)), array, 0, {}});
        return true;
    }
    bool Close() {
        frames_.pop_back();
        Next();
        return true;
    }
    void Next() {
        if (!frames_.empty() && frames_.back().array) ++frames_.back().index;
    }
    bool Refuse(std::string what) {
        problem_ = std::move(what);
        syntax_ = false;
        refused_ = true;
        return false;
    }

    // "[json.exception.parse_error.101] parse error at line 1, ..." without its bracketed tag.
    static std::string WithoutTag(const char* what) {
        std::string s = what;
        if (!s.empty() && s[0] == '[') {
            size_t end = s.find("] ");
            if (end != std::string::npos) s = s.substr(end + 2);
        }
        return s;
    }

    Json& root_;
    std::vector<Frame> frames_;
    std::string problem_;
    bool syntax_ = false, refused_ = false;
};

}  // namespace

bool ParseJson(std::string_view text, Json& out, std::string& error) {
    out = Json();
    Builder builder(out);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) return true;
    const std::string place = builder.Place();
    const std::string at = place.empty() || builder.syntax() ? "" : " at " + place;
    error =
        fmt::format("not valid{}{}: {}", builder.refused() ? "" : " JSON", at, builder.problem());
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
