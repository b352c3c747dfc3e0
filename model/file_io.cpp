#include "model/file_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/errors.h"

namespace mesharo {

std::string IoErrorText(int code) {
    switch (code) {
    case kFileNotFound: return "File not found";
    case kInvalidFilename: return "Invalid filename";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kDiskFull: return "Disk full";
    default: return "I/O error " + std::to_string(code);
    }
}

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
    case ENOENT: return parentFolderExists(path) ? kFileNotFound : kInvalidFilename;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kInvalidFilename;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return kAccessDenied;
    case ENOSPC:
    case EDQUOT: return kDiskFull;
    default: mapped = false; return err;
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

std::string ReadWholeFile(const std::string& path, const ReadBlockHook& on_block) {
    InputFile file(path);
    std::string content;
    content.resize(file.size());
    std::size_t used = 0;
    const std::size_t step = on_block ? std::size_t{1} << 20 : content.size();
    while (used < content.size()) {
        const std::size_t got = file.read(content.data() + used, std::min(step, content.size() - used));
        if (got == 0) break;  // the file shrank while it was read
        used += got;
        if (on_block) on_block(used, file.size());
    }
    content.resize(used);
    // A file that grew after it was opened: take the rest in small steps
    // rather than growing the buffer ahead of the end of every read.
    char tail[65536];
    while (const std::size_t got = file.read(tail, sizeof tail)) content.append(tail, got);
    return content;
}

}  // namespace mesharo
