// Checked, flushed, exclusive and atomic file writes.
#include "platform/core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {
namespace fs = std::filesystem;

namespace {
// Reads errno, so it has to run right after the failed call, before a close or unlink can
// overwrite the reason.
std::string Why() {
    return std::strerror(errno);
}

// Flushes a folder, so a file made or renamed in it survives a crash.
void SyncFolder(const fs::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Flushes and closes `fd`; false with `error` when either fails (a full disk may only say
// so here).
bool SyncAndClose(int fd, std::string& error) {
    bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // EINVAL: a file that cannot be synced
    if (!ok) error = Why();
    // The close runs even after a failed flush, so callers never close `fd` again. An error
    // already stored by the flush is kept, since it came first.
    if (::close(fd) != 0 && ok) {
        error = Why();
        ok = false;
    }
    return ok;
}
// The empty regular file that claims a name, opened to be filled.
int OpenClaimed(const fs::path& file, std::string& error) {
    // There is no O_CREAT here: if the claimed file has gone, the open fails instead of making a
    // new one.
    int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        error = Why();
        return -1;
    }
    struct stat st {};
    // The check goes through the descriptor, not the path, so it concerns the very file the bytes
    // will go to.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        error = "the file claimed for it is no longer empty";
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

bool WriteAll(int fd, std::string_view bytes, std::string& error) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? Why() : "nothing more could be written";
            return false;
        }
        // After a short write the rest goes round again: 10 bytes with 4 taken leaves 6. Empty
        // `bytes` succeeds without a write.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

int CreateForWriting(const fs::path& file, bool replace, std::string& error) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK |
                (replace ? O_TRUNC : O_EXCL);
    int fd = ::open(file.c_str(), flags, 0644);
    if (fd < 0) {
        error = errno == EEXIST   ? "the file exists already"
                : errno == ELOOP  ? "it is a symbolic link"
                : errno == ENXIO  ? "it is not a regular file (a device or a pipe)"
                : errno == EISDIR ? "a folder is in its place"
                                  : Why();
        return -1;
    }
    struct stat st {};
    // O_NONBLOCK turns away a FIFO with no reader, but a device or a FIFO with one still opens, so
    // the type is checked here too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "it is not a regular file (a device or a pipe)";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool FinishWriting(int fd, std::string& error) {
    return SyncAndClose(fd, error);
}

bool WriteNewFile(const fs::path& file, std::string_view bytes, std::string& error, bool claimed) {
    int fd = claimed ? OpenClaimed(file, error) : CreateForWriting(file, /*replace=*/false, error);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes, error);
    // Exactly one close happens on either path: here after a failed write, otherwise inside
    // SyncAndClose.
    if (!ok) ::close(fd);
    if (ok && !SyncAndClose(fd, error)) ok = false;
    if (!ok) {
        if (!claimed) ::unlink(file.c_str());
        return false;
    }
    SyncFolder(file.parent_path());
    return true;
}

bool ReplaceFile(const fs::path& file, std::string_view bytes, std::string& error) {
    struct stat st {};
    // lstat looks at a link itself, so a symbolic link passes, and the rename below replaces the
    // link, not the file it points to.
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "a folder is in its place"
                                    : "something that is not a file is in its place";
        return false;
    }
    // mkostemp turns the X's into a unique name. Being in the same folder keeps the rename within
    // one file system.
    std::string temp = file.string() + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Why();
        return false;
    }
    ::fchmod(fd, 0644);
    bool ok = WriteAll(fd, bytes, error);
    if (!ok) ::close(fd);
    if (ok && !SyncAndClose(fd, error)) ok = false;
    // Renaming comes after the flush, so the name never points to bytes that have not reached the
    // disk.
    if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
        error = Why();
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(file.parent_path());
    return true;
}

}  // namespace engine
