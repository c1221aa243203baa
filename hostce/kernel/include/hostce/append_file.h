// Files that every process of one device appends to (the debug log, the input stream).
//
// Each append is a single write(2) on an O_APPEND descriptor, so records written by different
// processes at once never interleave or overwrite each other. Readers take the whole file, or
// what was appended since an offset they keep.
// Host-only. AppendFile is not itself synchronised: its owner serialises Open/Close against
// Append (appends alone may run concurrently).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace hostce {

// Appends bytes in one write, creating the file (mode 0644) if needed. False on any failure,
// with errno telling why (a short write counts as ENOSPC).
bool AppendToFile(const std::filesystem::path& path, std::string_view bytes);

// The whole file, or empty when it does not exist or cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
// The file from byte `offset` on (empty when it is shorter, missing or unreadable).
std::string ReadFileFrom(const std::filesystem::path& path, uint64_t offset);

// Empties the file in place, so descriptors other processes hold stay valid. True when the
// file is empty afterwards (a missing file counts).
bool TruncateFile(const std::filesystem::path& path);

// An append descriptor kept open, for paths written once per event.
class AppendFile {
public:
    AppendFile() = default;
    ~AppendFile() { Close(); }
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    bool Open(const std::filesystem::path& path);  // closes any previous one first
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool Append(std::string_view bytes) const;

private:
    int fd_ = -1;
};

}  // namespace hostce
