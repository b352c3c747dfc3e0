#pragma once
// File access for the core: reading a file, saving one safely, and the
// user-facing texts of every file error, in one place.
//
// The texts are keyed on the codes users of the program know them by:
// 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 101 "Disk full", anything else "I/O error N".
//
// A file is saved so that a failure never costs the user the file they saved
// over: the bytes go to a new temporary file in the target's folder, which is
// flushed to disk (fdatasync), closed, given the old file's permission bits (and owner,
// where allowed) and then renamed over the target in one step. The new file is
// named ".TARGET.PID.XXXXXXXX.tmp", after the saving process; a save killed
// before its rename leaves it behind, and the first save into that folder by
// a later process removes every such file whose process no longer runs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// The text for a folder given where a file is to be read: "PATH is a folder,
// not a model file". It names the path, so that it reads as it is.
std::string FolderText(const std::string& path);

// A file opened for reading. Only regular files are accepted: a folder is
// refused with FolderText, a device (whose reads may never end) or a FIFO
// with "File access denied" (code kAccessDenied for both).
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
    friend class FileBytes;  // maps the file it opened

    std::string path_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

// Called with the bytes read so far and the size the file had when opened.
using ReadBlockHook = std::function<void(std::uint64_t bytes_read, std::uint64_t file_size)>;

// The whole content of a file, read with InputFile into a Buffer (a
// contiguous container of char: std::string, or a vector whose allocator
// leaves new elements unset). With a hook, the file is read a megabyte at a
// time and the hook is called after each read; what it throws ends the
// reading.
template <class Buffer>
Buffer ReadWholeFileInto(InputFile& file, const ReadBlockHook& on_block = {}) {
    Buffer content;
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
    while (const std::size_t got = file.read(tail, sizeof tail)) content.insert(content.end(), tail, tail + got);
    return content;
}

template <class Buffer>
Buffer ReadWholeFileInto(const std::string& path, const ReadBlockHook& on_block = {}) {
    InputFile file(path);
    return ReadWholeFileInto<Buffer>(file, on_block);
}

inline std::string ReadWholeFile(const std::string& path, const ReadBlockHook& on_block = {}) {
    return ReadWholeFileInto<std::string>(path, on_block);
}

// The rest of a file already open (all of it, when nothing was read yet).
inline std::string ReadWholeFile(InputFile& file) { return ReadWholeFileInto<std::string>(file); }

// The bytes of a file for reading in place: mapped read-only from the
// system's file cache, so that a big file costs no copy and no fresh memory.
// Where a file cannot be mapped (an empty file, a file system that does not
// map), its bytes are read into memory instead. Throws IoError as InputFile
// does. The bytes are those of the file when it was opened; a file that
// another program cuts short while it is mapped is that program's fault and
// may end this one.
class FileBytes {
public:
    explicit FileBytes(const std::string& path);
    // The bytes of a file already open, from its start whatever its
    // position; the file may be closed afterwards.
    explicit FileBytes(InputFile& file);
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    std::string_view view() const noexcept { return {data_, size_}; }

    // Gives the bytes back; view() is empty from then on.
    void release() noexcept;

    // Says that the bytes of view() before `at` have been read: a mapped
    // file's whole pages there leave this process's memory (they stay in the
    // file cache), so that reading a big file front to back does not hold
    // all of it. view() stays whole and valid: a byte looked at again is
    // mapped in again from the file. Nothing happens for bytes read into
    // memory, or for a pointer outside view().
    void dropBefore(const char* at) noexcept;

private:
    void take(InputFile& file);

    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
    std::size_t dropped_ = 0;  // the bytes before this are out of this process's memory
    std::string read_;         // the bytes, where the file could not be mapped
};

// Receives the file's bytes in order, block by block.
using ByteSink = std::function<void(const char* data, std::size_t size)>;

// Receives one whole file a writer has made in memory: where it goes and its
// bytes. A writer of several files (a .gltf and its .bin) passes each in the
// order they are to be put in place; the receiver saves them (SaveFile) or
// starts their saves (StartSave).
using FileSink = std::function<void(const std::string& path, const std::string& bytes)>;

// The system calls a save makes for the data, replaceable so that tests can
// make a disk run full or a flush fail. They keep the POSIX calls' contract:
// a result below 0 with errno set is a failure.
struct SaveCalls {
    std::function<long(int fd, const void* data, std::size_t size)> write;
    std::function<int(int fd)> sync;  // the data to disk, as fdatasync
};

// The real ::write and ::fdatasync.
SaveCalls SystemSaveCalls();

// Saves at `path` what `produce` passes to the sink it is given.
//
// A symbolic link as target is followed: the file it points to is replaced
// and the link stays, as editors do. A device or pipe as target (/dev/null,
// a FIFO) cannot be replaced and is written in place. The replaced file is a
// new file: other hard links to the old one keep the old content.
//
// Throws IoError with the user-facing text: "Invalid filename" when the
// folder does not exist (or a part of the path is no folder); "File access
// denied" when the target is a folder, is read-only (no write permission bit
// set, whoever runs the program, root included) or may not be written, or
// the folder may not be written; "Disk full" when the disk or the quota runs
// out, or a write stores nothing; "I/O error N" otherwise. Exceptions from
// `produce` pass through. After any failure the target is as it was (or
// still absent) and no temporary file remains.
void SaveFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
              const SaveCalls& calls = SystemSaveCalls());

// SaveFile of bytes made whole in memory: a FileSink that saves each file.
void SaveBytes(const std::string& path, const std::string& bytes);

// A save whose bytes are all in a new file beside its target, waiting to
// take the target's place: what StartSave leaves. finish() flushes the new
// file to disk and renames it over the target, and throws as SaveFile does;
// a save dropped unfinished leaves the target as it was and removes the new
// file. Finishing waits on the disk rather than the processor.
class PendingSave {
public:
    PendingSave() = default;
    PendingSave(PendingSave&& other) noexcept;
    PendingSave& operator=(PendingSave&& other) noexcept;
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;
    ~PendingSave();

    void finish();

private:
    friend PendingSave StartSave(const std::string&, const std::function<void(const ByteSink&)>&, const SaveCalls&);
    void discard() noexcept;

    int fd_ = -1;
    std::string temporary_;  // empty: nothing left to finish
    std::string target_;
    std::function<int(int fd)> sync_;
};

// SaveFile in two steps, so that a batch can go on with its next file while
// the disk stores this one: StartSave writes the new file (and throws as
// SaveFile does for that part), finish() puts it in place. SaveFile is the
// two at once. A device or pipe as target is written whole by StartSave.
PendingSave StartSave(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                      const SaveCalls& calls = SystemSaveCalls());

}  // namespace mesharo
