// Writing the files the game makes (screenshots, recordings, the settings file) so that a
// full disk or a crash never leaves a half-written file looking like a good one: every write
// is checked to the last byte and flushed to disk, a new file never replaces an existing
// one, and a replaced file changes in one step.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Writes all of `bytes` to the open descriptor `fd` (short writes are retried); false with
// `error` saying why ("No space left on device").
bool WriteAll(int fd, std::string_view bytes, std::string& error);

// Opens `file` for writing, made new: -1 with `error` when it exists already (or cannot be
// made), unless `replace`, which empties an existing regular file. Only a regular file is
// ever opened: a symbolic link, a folder, a FIFO or a device at `file` is refused (opening
// never blocks, so a FIFO with no reader cannot hold the game up).
int CreateForWriting(const std::filesystem::path& file, bool replace, std::string& error);

// Flushes a file opened by CreateForWriting to disk and closes it (also on failure); false
// with `error` when either fails (a full disk may only say so here).
bool FinishWriting(int fd, std::string& error);

// Makes `file` (never replacing one that exists), writes `bytes` and flushes them to disk.
// With `claimed`, `file` is an empty file made earlier to claim the name, and is filled only
// if it is still an empty regular file. On any failure nothing is left behind (a claimed
// file stays for its owner to remove) and `error` says why.
bool WriteNewFile(const std::filesystem::path& file, std::string_view bytes, std::string& error,
                  bool claimed = false);

// Replaces `file` with `bytes` in one step: a temporary file of its own beside it (so two
// processes saving at once never share one), flushed to disk, renamed over `file`, then the
// folder flushed so the rename lasts. A folder, FIFO or device at `file` is refused and left
// alone. On failure `file` is as it was.
bool ReplaceFile(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace engine
