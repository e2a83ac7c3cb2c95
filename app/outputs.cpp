// The run's outputs: clash checks, the streamed trace and whole-file outputs.
#include "app/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>
#include <variant>

#include "engine/log.h"
#include "platform/core/file_write.h"

namespace throttle {
namespace fs = std::filesystem;

namespace {

// Which file a path names: its device and inode when it exists, else its absolute, normal
// path (what it will be once made).
using FileKey = std::variant<std::pair<dev_t, ino_t>, std::string>;

// stat follows links, so a symbolic link and its target, or two hard links, get the same key. For
// a file not made yet, "out.json" and "./out.json" both become the same absolute path.
FileKey KeyOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return std::pair{st.st_dev, st.st_ino};
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return (ec ? fs::absolute(path, ec).lexically_normal() : full).string();
}

// How an output is named in a line: "-" is stdout.
std::string Shown(const std::string& target) {
    return target == "-" ? "stdout" : engine::EscapeText(target);
}

bool IsStdout(const NamedFile& f) {
    return f.path == "-";
}

}  // namespace

std::string OutputClash(const std::vector<NamedFile>& outputs,
                        const std::vector<NamedFile>& inputs) {
    // Runs parallel to `outputs`, so an index serves both. Stdout and options not given get a
    // default key; those keys equal each other, which is why the loops below must skip such
    // entries.
    std::vector<FileKey> keys;
    for (const NamedFile& o : outputs)
        keys.push_back(IsStdout(o) || o.path.empty() ? FileKey{} : KeyOf(o.path));
    for (size_t i = 0; i < outputs.size(); ++i) {
        const NamedFile& o = outputs[i];
        if (IsStdout(o) || o.path.empty()) continue;
        // Looking only at earlier outputs tests each pair once and no output against itself.
        for (size_t j = 0; j < i; ++j)
            if (!IsStdout(outputs[j]) && !outputs[j].path.empty() && keys[j] == keys[i])
                return outputs[j].option + " and " + o.option + " name the same file (" +
                       o.path.string() + "): each output needs a file of its own";
        for (const NamedFile& in : inputs)
            if (!in.path.empty() && KeyOf(in.path) == keys[i])
                return o.option + " " + o.path.string() + " is the file " + in.option +
                       " reads: an output may not be one of the run's inputs";
    }
    return "";
}

// Covers the early returns of a run. After an explicit Finish the descriptor is -1, so nothing is
// written or closed twice.
StreamOutput::~StreamOutput() {
    std::string ignored;
    Finish(ignored);
}

bool StreamOutput::Open(const std::string& target, std::string& error) {
    target_ = target;
    if (target == "-") {
        fd_ = STDOUT_FILENO;
        return true;
    }
    fd_ = engine::CreateForWriting(target, /*replace=*/true, error);
    // Stays false for stdout, which Finish must therefore not close.
    owned_ = fd_ >= 0;
    return owned_;
}

void StreamOutput::Line(std::string_view text) {
    // After a failed write, further lines are dropped, so the buffer does not grow for the rest of
    // the run.
    if (fd_ < 0 || !error_.empty()) return;
    buffer_.append(text);
    buffer_ += '\n';
    // Writes out once 65536 bytes have gathered; a line is never split between two buffers.
    if (buffer_.size() >= (size_t{1} << 16)) Flush();
}

void StreamOutput::Flush() {
    if (fd_ < 0 || buffer_.empty() || !error_.empty()) return;
    // A failure fills error_, and the test above then stops later calls before they write or
    // report again.
    if (!engine::WriteAll(fd_, buffer_, error_)) {
        // Not through the log: its lines come back here as trace events.
        std::fprintf(stderr, "throttle: writing to %s stopped: %s\n", Shown(target_).c_str(),
                     error_.c_str());
    }
    buffer_.clear();
}

bool StreamOutput::Finish(std::string& error) {
    if (fd_ < 0) return error_.empty();
    Flush();
    std::string closing;
    // FinishWriting is called even after a failed write, since the file still has to be closed;
    // its own error is kept only when there was none before.
    if (owned_ && !engine::FinishWriting(fd_, closing) && error_.empty()) error_ = closing;
    fd_ = -1;
    if (error_.empty()) return true;
    error = "the output " + Shown(target_) + " is incomplete: " + error_;
    return false;
}

bool CanWriteOutput(const std::string& target, std::string& error) {
    if (target == "-") return true;
    fs::path file = target;
    fs::path folder = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    struct stat st {};
    // lstat looks at the link itself, so a symbolic link is let through here. A target that does
    // not exist yet goes on to the folder tests.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        error = S_ISDIR(st.st_mode) ? "a folder is in its place"
                                    : "it is not a regular file (a device or a pipe)";
    else if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        error = "there is no folder " + folder.string();
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
        error = "the folder " + folder.string() + " may not be written";
    // The result is read from `error`, so the caller must pass it in empty.
    return error.empty();
}

bool WriteOutput(const std::string& target, std::string_view text, std::string& error) {
    std::string why;
    // Stdout is written directly to its descriptor, so a trace buffered for stdout must be flushed
    // first, or the dump would land ahead of it.
    bool ok = target == "-" ? engine::WriteAll(STDOUT_FILENO, text, why)
                            : engine::ReplaceFile(target, text, why);
    if (!ok) error = "cannot write " + Shown(target) + ": " + why;
    return ok;
}

}  // namespace throttle
