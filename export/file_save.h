#pragma once
// Saving a file so that a failure never costs the user the file they saved
// over: the bytes go to a new temporary file in the target's folder, which is
// flushed to disk (fdatasync), closed, given the old file's permission bits (and owner,
// where allowed) and then renamed over the target in one step.

#include <cstddef>
#include <functional>
#include <string>

namespace mesharo {

// Receives the file's bytes in order, block by block.
using ByteSink = std::function<void(const char* data, std::size_t size)>;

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

}  // namespace mesharo
