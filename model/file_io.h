#pragma once
// File access for the core, with the user-facing texts of file errors.
// The texts are keyed on the codes users of the program know them by:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 101 "Disk full", anything else "I/O error N".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace mesharo {

enum IoCode : int {
    kFileNotFound = 2,
    kInvalidFilename = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kDiskFull = 101,
};

// The message for a code: one of the texts above, or "I/O error N".
std::string IoErrorText(int code);

// Maps an errno value seen while opening, reading or writing `path` to a code.
// ENOENT is "File not found" when the folder of `path` exists and
// "Invalid filename" when it does not.
int IoCodeFromErrno(int err, const std::string& path);

// Throws IoError with the code and text for errno `err` on `path`.
[[noreturn]] void ThrowIoError(int err, const std::string& path);

// A file opened for reading. Only regular files are accepted: a folder or a
// device (whose reads may never end) is refused with "File access denied".
// Throws IoError on any failure; closes the file when destroyed.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Size of the file when it was opened (it may change while it is read).
    std::size_t size() const noexcept { return size_; }

    // Reads up to `count` bytes; returns 0 at the end of the file.
    std::size_t read(char* buffer, std::size_t count);

    // Reads up to `count` bytes from `offset` without moving the position
    // that read() goes on from; returns 0 at the end of the file.
    std::size_t readAt(std::uint64_t offset, char* buffer, std::size_t count);

private:
    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

// Called with the bytes read so far and the size the file had when opened.
using ReadBlockHook = std::function<void(std::uint64_t bytes_read, std::uint64_t file_size)>;

// The whole content of a file, read with InputFile. With a hook, the file is
// read a megabyte at a time and the hook is called after each read; what it
// throws ends the reading.
std::string ReadWholeFile(const std::string& path, const ReadBlockHook& on_block = {});

}  // namespace mesharo
