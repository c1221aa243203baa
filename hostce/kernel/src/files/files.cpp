// Files on CE paths: CreateFileW and the calls on its handles, attributes, deletion, folders.
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "core/handles.h"
#include "hostce/ce_paths.h"
#include "hostce/device_dir.h"
#include "hostce/faults.h"

namespace {

// ---- Linux calls, each wrapped once -------------------------------------------------------

struct FileIdentity {
    // Device and inode together name one file, so two hard-linked paths compare equal, while equal
    // inode numbers on different devices do not.
    dev_t device = 0;
    ino_t inode = 0;
    // Gives the ordering that the multimap in OpenFiles needs for its key, and equality with it.
    auto operator<=>(const FileIdentity&) const = default;
};

// kFile stands for whatever exists and is not a directory.
enum class EntryKind { kMissing, kFile, kDirectory };

struct Entry {
    EntryKind kind = EntryKind::kMissing;
    FileIdentity identity;
    // True when a write bit is set for owner, group or others; it does not tell whether this
    // process may write.
    bool writable = false;
    int error = 0;  // errno when missing
};

// A failed stat yields kMissing whatever the cause, so callers pass the kept errno to ErrorFor for
// the exact code.
Entry StatPath(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return Entry{EntryKind::kMissing, {}, false, errno};
    return Entry{S_ISDIR(st.st_mode) ? EntryKind::kDirectory : EntryKind::kFile, {st.st_dev, st.st_ino},
                 (st.st_mode & 0222) != 0, 0};
}

// The platform's code for a failed Linux call on `path`: a missing file is told apart from a
// missing folder on the way to it.
DWORD ErrorFor(int error, const std::filesystem::path& path) {
    // Only ENOENT looks at the path. For a/b.txt with folder a present the result is
    // ERROR_FILE_NOT_FOUND; without a it is ERROR_PATH_NOT_FOUND. Calls on an open descriptor pass
    // an empty path.
    switch (error) {
    case ENOENT:
        return StatPath(path.parent_path()).kind == EntryKind::kDirectory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
    }
}

// open(2); the descriptor, or -1 with errno.
int OpenPath(const std::filesystem::path& path, int flags) {
    int fd;
    // A signal can interrupt open, so EINTR means trying again. The 0644 mode counts only when the
    // flags hold O_CREAT.
    do fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// ---- file objects and sharing -------------------------------------------------------------

struct FileObject;

// The files this process has open, by identity, for the sharing checks.
struct OpenFiles {
    // CreateFileW holds it from opening a file until that file is registered, and DeleteFileW from
    // its check to the unlink, so neither acts on a stale set of openers.
    std::mutex mutex;
    // The pointers do not own their objects. They stay valid because ~FileObject removes its
    // entry, under the mutex, before the memory goes.
    std::multimap<FileIdentity, const FileObject*> open;
};

// Never freed, so a FileObject destroyed late in process exit still finds the mutex and map.
OpenFiles& Openers() {
    static OpenFiles* files = new OpenFiles;
    return *files;
}

// Owns one descriptor and one entry in Openers(). Both go when the last shared reference does,
// which can be after CloseHandle if another thread is still inside a call on the file.
struct FileObject final : hostce::KernelObject {
    int fd = -1;
    // Holds GENERIC_READ and GENERIC_WRITE only; CreateFileW masks out other bits. Zero means the
    // handle was opened without data access.
    DWORD access = 0;
    DWORD share = 0;
    FileIdentity identity;

    const char* KindName() const override { return "file"; }
    ~FileObject() override {
        {
            OpenFiles& files = Openers();
            std::lock_guard<std::mutex> lock(files.mutex);
            auto [first, last] = files.open.equal_range(identity);
            for (auto it = first; it != last; ++it) {
                // Several openers may share one identity, so the entry is found by address;
                // erasing by key would drop the others too.
                if (it->second == this) {
                    files.open.erase(it);
                    break;
                }
            }
        }
        // Closed after the entry is gone: while the descriptor is open its inode cannot be reused,
        // so an entry never matches a different, newer file.
        if (fd >= 0) ::close(fd);
    }
};

// Whether a new opener with `access` and `share` may join the file's current openers: each
// side must share what the other asks for. Openers without data access take no part.
bool SharingAllows(OpenFiles& files, const FileIdentity& identity, DWORD access, DWORD share) {
    // The caller holds files.mutex, here and in OpenWithoutDeleteSharing.
    if (access == 0) return true;
    auto [first, last] = files.open.equal_range(identity);
    for (auto it = first; it != last; ++it) {
        const FileObject& other = *it->second;
        if (other.access == 0) continue;
        // The first two tests hold the newcomer to what the others share, the last two hold the
        // others to what it shares. If one opener reads and shares only reading, a second asking
        // for read and write passes this line and is refused at the next.
        if ((access & GENERIC_READ) && !(other.share & FILE_SHARE_READ)) return false;
        if ((access & GENERIC_WRITE) && !(other.share & FILE_SHARE_WRITE)) return false;
        if ((other.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
        if ((other.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    }
    return true;
}

// Unlike SharingAllows, this also counts openers without data access: an open handle that does not
// share deletion blocks it.
bool OpenWithoutDeleteSharing(OpenFiles& files, const FileIdentity& identity) {
    auto [first, last] = files.open.equal_range(identity);
    for (auto it = first; it != last; ++it)
        if (!(it->second->share & FILE_SHARE_DELETE)) return true;
    return false;
}

// Null when the handle is not a file's. The returned reference keeps the descriptor open for the
// whole call, even if another thread closes the handle meanwhile.
std::shared_ptr<FileObject> LookupFile(HANDLE handle) { return hostce::LookupHandleAs<FileObject>(handle); }

// Sets the last error and hands back the call's own failure value, so each failure is a single
// return statement.
template <class T>
T Fail(DWORD error, T result) {
    SetLastError(error);
    return result;
}

// An armed fault's code, or the call's usual failure when the test left it open.
std::optional<DWORD> InjectedFileError(const char* call, DWORD usual) {
    uint32_t error = 0;
    if (!hostce::ShouldFail(call, &error)) return std::nullopt;
    return error ? DWORD(error) : usual;
}

// Callers turn an empty result into ERROR_INVALID_NAME; a null path ends here and never reaches
// CePathToHost.
std::optional<std::filesystem::path> HostPath(LPCWSTR ce_path) {
    if (!ce_path) return std::nullopt;
    return hostce::CePathToHost(ce_path);
}

// Opens for the disposition; sets *existed when an existing file was opened.
int OpenForDisposition(const std::filesystem::path& path, int mode, DWORD disposition, bool* existed, DWORD* error) {
    *existed = false;
    int fd = -1;
    switch (disposition) {
    case CREATE_NEW:
        // O_EXCL makes the test and the creation one step, so two creators cannot both succeed.
        fd = OpenPath(path, mode | O_CREAT | O_EXCL);
        // EEXIST is mapped here because ErrorFor would give ERROR_ALREADY_EXISTS, the code that
        // suits folders.
        if (fd < 0) *error = errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFor(errno, path);
        return fd;
    case OPEN_EXISTING:
    case TRUNCATE_EXISTING:
        // O_TRUNC is not used for TRUNCATE_EXISTING: CreateFileW shortens the file itself once
        // sharing is settled.
        fd = OpenPath(path, mode);
        if (fd < 0) *error = ErrorFor(errno, path);
        *existed = fd >= 0;
        return fd;
    default:  // CREATE_ALWAYS, OPEN_ALWAYS: whether the file existed decides the last error
        // The file can appear between the two opens. The second then fails with EEXIST and the
        // loop opens the existing file instead, so *existed stays correct.
        for (;;) {
            fd = OpenPath(path, mode);
            if (fd >= 0) {
                *existed = true;
                return fd;
            }
            if (errno != ENOENT) break;
            fd = OpenPath(path, mode | O_CREAT | O_EXCL);
            if (fd >= 0 || errno != EEXIST) break;
        }
        if (fd < 0) *error = ErrorFor(errno, path);
        return fd;
    }
}

}  // namespace

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                          DWORD dwCreationDisposition, DWORD, HANDLE) {
    // Comes before the argument checks, so an armed fault wins even over a bad argument or handle.
    // The other calls here keep the same order.
    if (auto failure = InjectedFileError("CreateFileW", ERROR_ACCESS_DENIED)) return Fail(*failure, INVALID_HANDLE_VALUE);
    // Relies on the dispositions being consecutive numbers from CREATE_NEW to TRUNCATE_EXISTING.
    // Truncating an existing file also requires write access.
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !(dwDesiredAccess & GENERIC_WRITE)))
        return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
    auto path = HostPath(lpFileName);
    if (!path) return Fail(ERROR_INVALID_NAME, INVALID_HANDLE_VALUE);

    bool truncating = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    // ftruncate needs a writable descriptor, so CREATE_ALWAYS with read access alone still opens
    // O_RDWR. The descriptor may thus allow more than the handle, which is why ReadFile and
    // WriteFile test the access field.
    int mode = (dwDesiredAccess & GENERIC_WRITE) || truncating ? O_RDWR : O_RDONLY;
    OpenFiles& files = Openers();
    // Held to the end: otherwise two openers could each pass the sharing check before either was
    // registered.
    std::lock_guard<std::mutex> lock(files.mutex);
    bool existed = false;
    DWORD error = 0;
    int fd = OpenForDisposition(*path, mode, dwCreationDisposition, &existed, &error);
    if (fd < 0) return Fail(error, INVALID_HANDLE_VALUE);

    // The identity comes from the descriptor, not the path, which could name another file by now.
    struct stat st {};
    ::fstat(fd, &st);
    FileIdentity identity{st.st_dev, st.st_ino};
    DWORD access = dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE);
    DWORD refusal = NO_ERROR;
    // Linux lets a folder be opened O_RDONLY, so that case has to be refused here.
    if (S_ISDIR(st.st_mode)) refusal = ERROR_ACCESS_DENIED;
    // Checked before truncating, so that a refused opener leaves the file as it was.
    else if (!SharingAllows(files, identity, access, dwShareMode)) refusal = ERROR_SHARING_VIOLATION;
    else if (truncating && existed && ::ftruncate(fd, 0) != 0) refusal = ErrorFor(errno, *path);
    // No FileObject owns the descriptor yet, so it must be closed by hand.
    if (refusal != NO_ERROR) {
        ::close(fd);
        return Fail(refusal, INVALID_HANDLE_VALUE);
    }
    auto object = std::make_shared<FileObject>();
    object->fd = fd;
    object->access = access;
    object->share = dwShareMode;
    object->identity = identity;
    // Registered only after every refusal is past, and still under the lock; from here the
    // destructor removes the entry.
    files.open.emplace(object->identity, object.get());
    HANDLE handle = hostce::InsertHandle(object);
    bool reports_existing = existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
    // Set on success too, as the last error is how a caller learns that CREATE_ALWAYS or
    // OPEN_ALWAYS met an existing file. It comes last so that earlier steps cannot overwrite it.
    SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : NO_ERROR);
    return handle;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
                      LPOVERLAPPED lpOverlapped) {
    // Cleared before the checks, so an early failure reports zero bytes.
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
    if (auto failure = InjectedFileError("WriteFile", ERROR_WRITE_FAULT)) return Fail(*failure, FALSE);
    auto file = LookupFile(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
    // Overlapped requests are refused. A null buffer is accepted only with a length of zero, which
    // then succeeds without touching the file.
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToWrite)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    if (!(file->access & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    auto* bytes = static_cast<const uint8_t*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        // write may take fewer bytes than asked. For 10 bytes of which 6 are taken, done becomes 6
        // and the next round offers the remaining 4.
        ssize_t n = ::write(file->fd, bytes + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Bytes written before the error stay in the file, so their count is reported along
            // with the failure.
            if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
            return Fail(ErrorFor(errno, {}), FALSE);
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
    return TRUE;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped) {
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
    if (auto failure = InjectedFileError("ReadFile", ERROR_READ_FAULT)) return Fail(*failure, FALSE);
    auto file = LookupFile(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if (lpOverlapped || (!lpBuffer && nNumberOfBytesToRead)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    // A handle opened for writing alone has an O_RDWR descriptor, so Linux would let this read
    // through; the access field stops it.
    if (!(file->access & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED, FALSE);
    auto* bytes = static_cast<uint8_t*>(lpBuffer);
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        // A short read is not yet the end of the file; the loop goes on until the request is
        // filled or read returns 0.
        ssize_t n = ::read(file->fd, bytes + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
            return Fail(ErrorFor(errno, {}), FALSE);
        }
        if (n == 0) break;  // end of file: success with fewer bytes
        done += DWORD(n);
    }
    if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
    return TRUE;
}

// Works out an absolute target and checks it before moving. A low part of 0xFFFFFFFF means -1
// without a high part, but 4294967295 with a high part of 0.
DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    if (auto failure = InjectedFileError("SetFilePointer", ERROR_INVALID_PARAMETER))
        return Fail(*failure, INVALID_SET_FILE_POINTER);
    auto file = LookupFile(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, INVALID_SET_FILE_POINTER);
    // The methods are numbered from 0 to FILE_END, so one unsigned comparison rejects the rest.
    if (dwMoveMethod > FILE_END) return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
    // Without a high part the distance is a signed 32-bit number; with one, a signed 64-bit one.
    int64_t distance = lpDistanceToMoveHigh
                           ? int64_t((uint64_t(uint32_t(*lpDistanceToMoveHigh)) << 32) | uint32_t(lDistanceToMove))
                           : int64_t(lDistanceToMove);
    // Stays 0 for FILE_BEGIN; -1 marks a failed query, with errno still set for the line that
    // tests it.
    int64_t base = 0;
    if (dwMoveMethod == FILE_CURRENT) {
        base = ::lseek(file->fd, 0, SEEK_CUR);
    } else if (dwMoveMethod == FILE_END) {
        struct stat st {};
        base = ::fstat(file->fd, &st) == 0 ? int64_t(st.st_size) : -1;
    }
    if (base < 0) return Fail(ErrorFor(errno, {}), INVALID_SET_FILE_POINTER);
    // A target before the start fails and leaves the position where it was.
    int64_t target = base + distance;
    if (target < 0) return Fail(ERROR_NEGATIVE_SEEK, INVALID_SET_FILE_POINTER);
    if (::lseek(file->fd, off_t(target), SEEK_SET) < 0) return Fail(ErrorFor(errno, {}), INVALID_SET_FILE_POINTER);
    if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = LONG(uint64_t(target) >> 32);
    // A position whose low half is 0xFFFFFFFF returns the same number as INVALID_SET_FILE_POINTER.
    // The cleared last error lets the caller tell it from a failure.
    SetLastError(NO_ERROR);
    return DWORD(uint64_t(target) & 0xFFFFFFFFu);
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    if (auto failure = InjectedFileError("GetFileSize", ERROR_INVALID_HANDLE)) return Fail(*failure, INVALID_FILE_SIZE);
    auto file = LookupFile(hFile);
    if (!file) return Fail(ERROR_INVALID_HANDLE, INVALID_FILE_SIZE);
    struct stat st {};
    if (::fstat(file->fd, &st) != 0) return Fail(ErrorFor(errno, {}), INVALID_FILE_SIZE);
    if (lpFileSizeHigh) *lpFileSizeHigh = DWORD(uint64_t(st.st_size) >> 32);
    // As in SetFilePointer, a size of 4294967295 bytes looks like INVALID_FILE_SIZE, and only the
    // last error tells them apart.
    SetLastError(NO_ERROR);
    return DWORD(uint64_t(st.st_size) & 0xFFFFFFFFu);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
    if (auto failure = InjectedFileError("GetFileAttributesW", ERROR_FILE_NOT_FOUND))
        return Fail(*failure, INVALID_FILE_ATTRIBUTES);
    auto path = HostPath(lpFileName);
    if (!path) return Fail(ERROR_INVALID_NAME, INVALID_FILE_ATTRIBUTES);
    Entry entry = StatPath(*path);
    switch (entry.kind) {
    case EntryKind::kMissing: return Fail(ErrorFor(entry.error, *path), INVALID_FILE_ATTRIBUTES);
    case EntryKind::kDirectory: return FILE_ATTRIBUTE_DIRECTORY;
    // Read-only means that no write bit is set: mode 0444 gets the flag, 0644 does not.
    default: return entry.writable ? FILE_ATTRIBUTE_ARCHIVE : FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY;
    }
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
    if (auto failure = InjectedFileError("DeleteFileW", ERROR_ACCESS_DENIED)) return Fail(*failure, FALSE);
    auto path = HostPath(lpFileName);
    if (!path) return Fail(ERROR_INVALID_NAME, FALSE);
    OpenFiles& files = Openers();
    // Held through the unlink, so no CreateFileW in this process can open the file between the
    // sharing check and its removal.
    std::lock_guard<std::mutex> lock(files.mutex);
    Entry entry = StatPath(*path);
    if (entry.kind == EntryKind::kMissing) return Fail(ErrorFor(entry.error, *path), FALSE);
    if (entry.kind == EntryKind::kDirectory) return Fail(ERROR_ACCESS_DENIED, FALSE);
    if (OpenWithoutDeleteSharing(files, entry.identity)) return Fail(ERROR_SHARING_VIOLATION, FALSE);
    // Openers that share deletion may remain. Linux removes just the name, and their descriptors
    // keep working until closed.
    if (::unlink(path->c_str()) != 0) return Fail(ErrorFor(errno, *path), FALSE);
    return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    if (auto failure = InjectedFileError("CreateDirectoryW", ERROR_ACCESS_DENIED)) return Fail(*failure, FALSE);
    auto path = HostPath(lpPathName);
    if (!path) return Fail(ERROR_INVALID_NAME, FALSE);
    // Creates the last folder only: a missing parent gives ERROR_PATH_NOT_FOUND and an existing
    // entry ERROR_ALREADY_EXISTS.
    if (::mkdir(path->c_str(), 0755) != 0) return Fail(ErrorFor(errno, *path), FALSE);
    return TRUE;
}
