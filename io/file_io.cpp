#include "io/file_io.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/errors.h"

namespace mesharo {

std::string IoErrorText(int code) {
    switch (code) {
        case kFileNotFound:
            return "File not found";
        case kInvalidFilename:
            return "Invalid filename";
        case kTooManyOpenFiles:
            return "Too many open files";
        case kAccessDenied:
            return "File access denied";
        case kDiskFull:
            return "Disk full";
        default:
            return "I/O error " + std::to_string(code);
    }
}

std::string FolderText(const std::string& path) { return path + " is a folder, not a model file"; }

namespace {

bool parentFolderExists(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;  // the current folder
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Sets `mapped` when errno has one of the program's own texts.
int codeFromErrno(int err, const std::string& path, bool& mapped) {
    mapped = true;
    switch (err) {
        case ENOENT:
            return parentFolderExists(path) ? kFileNotFound : kInvalidFilename;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return kInvalidFilename;
        case EMFILE:
        case ENFILE:
            return kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return kAccessDenied;
        case ENOSPC:
        case EDQUOT:
            return kDiskFull;
        default:
            mapped = false;
            return err;
    }
}

}  // namespace

int IoCodeFromErrno(int err, const std::string& path) {
    bool mapped = false;
    return codeFromErrno(err, path, mapped);
}

void ThrowIoError(int err, const std::string& path) {
    bool mapped = false;
    const int code = codeFromErrno(err, path, mapped);
    // An errno without a text of its own is shown by its number, even where
    // that number equals one of the program's codes (EIO is 5, as is "File
    // access denied").
    throw IoError(mapped ? IoErrorText(code) : "I/O error " + std::to_string(err), code);
}

InputFile::InputFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) ThrowIoError(errno, path);
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowIoError(err, path);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        if (S_ISDIR(st.st_mode)) throw IoError(FolderText(path), kAccessDenied);
        throw IoError(IoErrorText(kAccessDenied), kAccessDenied);
    }
    // O_NONBLOCK only kept the open itself from waiting on a FIFO; regular
    // files read the same either way.
    size_ = static_cast<std::size_t>(st.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t InputFile::read(char* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) ThrowIoError(errno, path_);
    }
}

std::size_t InputFile::readAt(std::uint64_t offset, char* buffer, std::size_t count) {
    for (;;) {
        const ssize_t got = ::pread(fd_, buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) ThrowIoError(errno, path_);
    }
}

FileBytes::FileBytes(const std::string& path) {
    InputFile file(path);
    take(file);
}

FileBytes::FileBytes(InputFile& file) { take(file); }

void FileBytes::take(InputFile& file) {
    if (file.size() > 0) {
        void* const at = ::mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.fd_, 0);
        if (at != MAP_FAILED) {
            // Read front to back once: the system reads ahead and may drop
            // what is behind.
            ::madvise(at, file.size(), MADV_SEQUENTIAL);
            data_ = static_cast<const char*>(at);
            size_ = file.size();
            mapped_ = true;
        }
    }
    if (!mapped_) {
        // From the start, whatever the file's position: others may have read it.
        read_.resize(file.size());
        std::size_t used = 0;
        while (used < read_.size()) {
            const std::size_t got = file.readAt(used, read_.data() + used, read_.size() - used);
            if (got == 0) break;  // the file shrank while it was read
            used += got;
        }
        read_.resize(used);
        char tail[65536];
        while (const std::size_t got = file.readAt(read_.size(), tail, sizeof tail)) read_.append(tail, got);
        data_ = read_.data();
        size_ = read_.size();
    }
}

FileBytes::~FileBytes() { release(); }

void FileBytes::dropBefore(const char* at) noexcept {
    const auto from = reinterpret_cast<std::uintptr_t>(data_), to = reinterpret_cast<std::uintptr_t>(at);
    if (!mapped_ || to < from || to - from > size_) return;
    const std::size_t offset = to - from;
    // The mapping starts on a page; only whole pages before offset go.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t end = offset / page * page;
    if (end <= dropped_) return;
    // A private mapping of a file never written: the pages dropped read
    // back from the file as they were.
    ::madvise(const_cast<char*>(data_) + dropped_, end - dropped_, MADV_DONTNEED);
    dropped_ = end;
}

void FileBytes::release() noexcept {
    if (mapped_) ::munmap(const_cast<char*>(data_), size_);
    mapped_ = false;
    dropped_ = 0;
    std::string().swap(read_);
    data_ = nullptr;
    size_ = 0;
}

// Saving.

namespace {

[[noreturn]] void fail(int code) { throw IoError(IoErrorText(code), code); }

[[noreturn]] void failErrno(int err, const std::string& path) {
    if (err == ENOSPC || err == EDQUOT) fail(kDiskFull);
    ThrowIoError(err, path);
}

// The file at the end of a chain of symbolic links starting at `path` (which
// need not exist), so that saving through a link replaces the file the link
// points to and keeps the link.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> target(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) failErrno(errno, current);
        const std::string link(target.data(), static_cast<std::size_t>(length));
        const auto slash = current.find_last_of('/');
        current = (link.starts_with('/') || slash == std::string::npos) ? link : current.substr(0, slash + 1) + link;
    }
    failErrno(ELOOP, path);
}

// A file descriptor that is closed, and a temporary file that is removed,
// unless the save got through.
class PendingFile {
public:
    PendingFile() = default;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (fd >= 0) ::close(fd);
        if (!temporary.empty()) ::unlink(temporary.c_str());
    }

    // Closes the descriptor, reporting a failure of the close itself.
    void close(const std::string& path) {
        const int open_fd = fd;
        fd = -1;
        if (::close(open_fd) != 0) failErrno(errno, path);
    }

    int fd = -1;
    std::string temporary;  // cleared once renamed into place
};

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 8;

// The process that made a temporary file named as createTemporary names them,
// ".NAME.PID.XXXXXXXX.tmp"; 0 for any other name.
pid_t temporaryOwner(std::string_view name) {
    if (name.size() < 1 + 1 + 1 + 1 + 1 + kRandomLetters + 4 || name.front() != '.' || !name.ends_with(".tmp"))
        return 0;
    name.remove_suffix(4);
    const std::string_view random = name.substr(name.size() - kRandomLetters);
    if (random.find_first_not_of(kLetters) != std::string_view::npos) return 0;
    name.remove_suffix(kRandomLetters);
    if (name.back() != '.') return 0;
    name.remove_suffix(1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return 0;
    const std::string_view digits = name.substr(dot + 1);
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '0' || pid <= 0) return 0;
    return pid;
}

// A save killed before its rename leaves its temporary file behind, and no
// one else knows it is there. The first save into a folder in a process
// removes those whose process no longer runs (a running one may still be
// saving). A process that died and whose id a new one took keeps its file
// until that one ends too. One look per folder and process: a batch saves
// thousands of files into one folder.
void removeLeftovers(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> looked;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!looked.insert(folder).second) return;
    }
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = temporaryOwner(entry->d_name);
        if (owner == 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        const std::string path = folder + entry->d_name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Creates a new file next to `target`, named after it, this process's id (so
// that a later save can tell a leftover from a save at work) and a random
// suffix. O_EXCL makes sure no existing file is ever opened in its place.
void createTemporary(PendingFile& file, const std::string& target, mode_t mode) {
    static std::atomic<std::uint64_t> counter{0};
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    removeLeftovers(folder);
    // The name is kept short enough for the file system even when the
    // target's own name is near its limit.
    const std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 200);
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t seed = now ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005u + 1442695040888963407u + counter.fetch_add(1);
        std::string name = folder + "." + base + "." + std::to_string(::getpid()) + ".";
        std::uint64_t bits = seed >> 16;
        for (std::size_t k = 0; k < kRandomLetters; ++k, bits /= 36) name += kLetters[bits % 36];
        name += ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            file.fd = fd;
            file.temporary = name;
            return;
        }
        if (errno != EEXIST) failErrno(errno, target);
    }
    failErrno(EEXIST, target);
}

void writeAll(int fd, const char* data, std::size_t size, const SaveCalls& calls, const std::string& path) {
    while (size > 0) {
        const long written = calls.write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failErrno(errno, path);
        }
        // A write that stores nothing without giving a reason: the disk has
        // no room left for the rest.
        if (written == 0) fail(kDiskFull);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void produceInto(int fd, const std::function<void(const ByteSink&)>& produce, const SaveCalls& calls,
                 const std::string& path) {
    produce([&](const char* data, std::size_t size) { writeAll(fd, data, size, calls, path); });
}

// Like produceInto, for the new file of a save: every few megabytes the disk
// is asked to start storing what has been written, so that storing overlaps
// with making the rest and the flush at the end has little left to wait for.
void produceIntoNewFile(int fd, const std::function<void(const ByteSink&)>& produce, const SaveCalls& calls,
                        const std::string& path) {
    constexpr off_t kStretch = off_t{8} << 20;
    off_t written = 0, started = 0;
    produce([&](const char* data, std::size_t size) {
        writeAll(fd, data, size, calls, path);
        written += static_cast<off_t>(size);
        if (written - started >= kStretch) {
            (void)::sync_file_range(fd, started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
    });
}

}  // namespace

SaveCalls SystemSaveCalls() {
    return {[](int fd, const void* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); },
            [](int fd) { return ::fdatasync(fd); }};
}

void SaveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce, const SaveCalls& calls) {
    StartSave(path, produce, calls).finish();
}

void SaveBytes(const std::string& path, const std::string& bytes) {
    SaveFile(path, [&bytes](const ByteSink& sink) { sink(bytes.data(), bytes.size()); });
}

PendingSave::PendingSave(PendingSave&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), temporary_(std::exchange(other.temporary_, {})),
      target_(std::move(other.target_)), sync_(std::move(other.sync_)) {}

PendingSave& PendingSave::operator=(PendingSave&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = std::exchange(other.fd_, -1);
        temporary_ = std::exchange(other.temporary_, {});
        target_ = std::move(other.target_);
        sync_ = std::move(other.sync_);
    }
    return *this;
}

PendingSave::~PendingSave() { discard(); }

void PendingSave::discard() noexcept {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    fd_ = -1;
    temporary_.clear();
}

void PendingSave::finish() {
    if (temporary_.empty()) return;
    // From here the new file is removed unless it took the target's place.
    PendingFile file;
    file.fd = std::exchange(fd_, -1);
    file.temporary = std::exchange(temporary_, {});
    // On disk before it takes the target's place: after a crash the target
    // is either the old file or the complete new one, never a file cut
    // short. This also brings out errors that a write only finds later, such
    // as a disk that fills while cached data is being stored. The folder is
    // not flushed: a rename lost in a crash leaves the old file, which is
    // whole.
    if (sync_(file.fd) != 0) failErrno(errno, target_);
    file.close(target_);
    if (::rename(file.temporary.c_str(), target_.c_str()) != 0) failErrno(errno, target_);
    file.temporary.clear();
}

PendingSave StartSave(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                      const SaveCalls& calls) {
    if (path.empty()) fail(kInvalidFilename);

    struct stat old {};
    bool replacing = false;
    std::string target;
    if (::stat(path.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) fail(kAccessDenied);
        if (!S_ISREG(old.st_mode)) {
            // A device or a pipe cannot be replaced by renaming.
            PendingFile file;
            file.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (file.fd < 0) failErrno(errno, path);
            produceInto(file.fd, produce, calls, path);
            file.close(path);
            return {};
        }
        target = followLinks(path);
        // A file without any write permission bit is read-only to the user,
        // root included; the rename below would otherwise replace it.
        if ((old.st_mode & 0222) == 0) fail(kAccessDenied);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) failErrno(errno, target);
        replacing = true;
    } else if (errno == ENOENT) {
        target = followLinks(path);  // a link to a file yet to be made
        if (target.ends_with('/')) fail(kInvalidFilename);
    } else {
        failErrno(errno, path);
    }

    PendingFile file;
    createTemporary(file, target, replacing ? 0600 : 0666);
    produceIntoNewFile(file.fd, produce, calls, target);
    if (replacing) {
        // Keep who owns the file and who may read it. Changing the owner
        // needs privileges; without them the file becomes the saver's, as
        // with any editor that saves by renaming.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(file.fd, old.st_uid, old.st_gid) != 0) {
                (void)::fchown(file.fd, static_cast<uid_t>(-1), old.st_gid);
            }
        }
        if (::fchmod(file.fd, old.st_mode & 07777) != 0) failErrno(errno, target);
    }
    PendingSave pending;
    pending.fd_ = std::exchange(file.fd, -1);
    pending.temporary_ = std::exchange(file.temporary, {});
    pending.target_ = target;
    pending.sync_ = calls.sync;
    return pending;
}

}  // namespace mesharo
