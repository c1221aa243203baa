// Shared append-only files: the raw open/write/read calls, wrapped once.
#include "hostce/append_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace hostce {
namespace {

int OpenForAppend(const std::filesystem::path& path) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// One write call per record keeps it whole in the file; a short write (disk full) is a failure
// rather than a retry, which could split the record around another process's.
bool WriteOnce(int fd, std::string_view bytes) {
    ssize_t written;
    do written = ::write(fd, bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    if (written >= 0 && written != ssize_t(bytes.size())) errno = ENOSPC;
    return written == ssize_t(bytes.size());
}

}  // namespace

bool AppendToFile(const std::filesystem::path& path, std::string_view bytes) {
    AppendFile file;
    return file.Open(path) && file.Append(bytes);
}

std::string ReadWholeFile(const std::filesystem::path& path) { return ReadFileFrom(path, 0); }

std::string ReadFileFrom(const std::filesystem::path& path, uint64_t offset) {
    std::string content;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    if (offset != 0 && ::lseek(fd, off_t(offset), SEEK_SET) < 0) {
        ::close(fd);
        return content;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        content.append(chunk, size_t(n));
    }
    ::close(fd);
    return content;
}

bool TruncateFile(const std::filesystem::path& path) {
    int result;
    do result = ::truncate(path.c_str(), 0);
    while (result < 0 && errno == EINTR);
    return result == 0 || errno == ENOENT;
}

bool AppendFile::Open(const std::filesystem::path& path) {
    Close();
    fd_ = OpenForAppend(path);
    return fd_ >= 0;
}

void AppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool AppendFile::Append(std::string_view bytes) const { return fd_ >= 0 && WriteOnce(fd_, bytes); }

}  // namespace hostce
