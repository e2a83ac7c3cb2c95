// The files a run writes (the trace, the dump, a recording, screenshots, a server's status
// file): checked against each other and against the run's inputs before anything starts,
// written through the checked writer, and a failed write made the run's exit code.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace throttle {

// A file named on the command line, and the option that named it ("--trace").
struct NamedFile {
    std::string option;
    std::filesystem::path path;
};

// What is wrong when an output is also another output or one of the run's inputs (the same
// file by device and inode where it exists, else the same path once made absolute and
// normal); "" when every output is a file of its own. "-" (stdout) is never a file.
std::string OutputClash(const std::vector<NamedFile>& outputs,
                        const std::vector<NamedFile>& inputs);

// An output written as the run goes (the trace): a regular file, made new or emptied, or
// "-" for stdout. Lines are buffered and written out by Flush (and when the buffer fills); a
// write that fails stops the output, says so on stderr once, and Finish reports it.
class StreamOutput {
  public:
    StreamOutput() = default;
    StreamOutput(const StreamOutput&) = delete;
    StreamOutput& operator=(const StreamOutput&) = delete;
    ~StreamOutput();

    // False with `error` saying why the file cannot be written.
    bool Open(const std::string& target, std::string& error);
    explicit operator bool() const { return fd_ >= 0; }
    void Line(std::string_view text);
    void Flush();
    // Writes what is left, flushes the file to disk and closes it: false with `error` when
    // any of the output was lost.
    bool Finish(std::string& error);

  private:
    std::string target_;
    int fd_ = -1;
    bool owned_ = false;
    std::string buffer_;
    std::string error_;  // the first write that failed
};

// Whether `target` can be written as a whole output later ("-", or a file that is not a
// folder or a device, in a folder that exists and may be written): false with `error`.
bool CanWriteOutput(const std::string& target, std::string& error);

// Writes one whole output (the dump): "-" to stdout, else a file replaced in one step.
bool WriteOutput(const std::string& target, std::string_view text, std::string& error);

}  // namespace throttle
