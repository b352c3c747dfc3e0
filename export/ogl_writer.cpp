#include "export/ogl_writer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/errors.h"
#include "model/file_io.h"

namespace mesharo {

namespace {

constexpr std::size_t kMaxNameBytes = 65535;
constexpr std::size_t kSlot = 10;
constexpr std::size_t kMaterialRecord = 14 * kSlot;
constexpr std::size_t kTriangleRecord = 12 * kSlot;

// Triangles that can be stored without reading past a list.
std::size_t storedTriangles(const TDetail& part) {
    const std::size_t count = part.TriangleCount > 0 ? static_cast<std::size_t>(part.TriangleCount) : 0;
    return std::min({count, part.Normals.size(), part.VertexA.size(), part.VertexB.size(), part.VertexC.size()});
}

void checkNames(const TModel& model) {
    for (std::size_t i = 0; i < model.Details.size(); ++i) {
        const std::size_t length = model.Details[i].Name.size();
        if (length > kMaxNameBytes) {
            throw MesharoError("The name of part " + std::to_string(i) + " is " + std::to_string(length) +
                               " bytes long; an OGL file holds at most 65535 bytes per name");
        }
    }
}

template <typename T>
char* putLittleEndian(char* p, T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    auto bits = static_cast<U>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &bits, sizeof bits);
    } else {
        for (std::size_t i = 0; i < sizeof bits; ++i) p[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    return p + sizeof bits;
}

char* putDoubleSlot(char* p, double value) {
    putLittleEndian(p, std::bit_cast<std::uint64_t>(value));
    p[8] = 0;
    p[9] = 0;
    return p + kSlot;
}

char* putSingleSlot(char* p, float value) {
    putLittleEndian(p, std::bit_cast<std::uint32_t>(value));
    std::memset(p + 4, 0, 6);
    return p + kSlot;
}

char* putColor(char* p, const std::vector<TRGBA>& list) {
    const TRGBA c = list.empty() ? TRGBA{} : list[0];
    p = putDoubleSlot(p, c.r);
    p = putDoubleSlot(p, c.g);
    return putDoubleSlot(p, c.b);
}

char* putMaterial(char* p, const TDetail& part) {
    p = putColor(p, part.Diffuse);
    p = putColor(p, part.Specular);
    p = putColor(p, part.Emission);
    p = putColor(p, part.Ambient);
    p = putSingleSlot(p, part.Shininess.empty() ? 0.0f : part.Shininess[0]);
    return putSingleSlot(p, part.Transparency.empty() ? 0.0f : part.Transparency[0]);
}

char* putVector(char* p, const TVec3& v) {
    p = putDoubleSlot(p, v.x);
    p = putDoubleSlot(p, v.y);
    return putDoubleSlot(p, v.z);
}

// Collects output in one block and hands it to the sink when full.
class BlockBuffer {
public:
    BlockBuffer(const std::function<void(const char*, std::size_t)>& sink, std::size_t size)
        : sink_(sink), size_(std::max<std::size_t>(size, kMaterialRecord)), data_(new char[size_]) {}

    // Room for `count` more bytes; returns where they go.
    char* room(std::size_t count) {
        if (size_ - used_ < count) flush();
        return data_.get() + used_;
    }
    void advance(char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }

    void putBytes(const char* bytes, std::size_t count) {
        while (count > 0) {
            const std::size_t chunk = std::min(count, size_ - used_);
            std::memcpy(data_.get() + used_, bytes, chunk);
            used_ += chunk;
            bytes += chunk;
            count -= chunk;
            if (used_ == size_) flush();
        }
    }

    void flush() {
        if (used_ > 0) sink_(data_.get(), used_);
        used_ = 0;
    }

private:
    const std::function<void(const char*, std::size_t)>& sink_;
    std::size_t size_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
};

}  // namespace

std::uint64_t OglSize(const TModel& model) {
    std::uint64_t size = 5;
    for (const TDetail& part : model.Details) {
        size += 2 + part.Name.size() + kMaterialRecord + 4 + kTriangleRecord * storedTriangles(part);
    }
    return size;
}

void WriteOgl(const TModel& model, const std::function<void(const char*, std::size_t)>& sink,
              std::size_t block_size) {
    checkNames(model);
    const std::vector<TDetail>& parts = model.Details;
    BlockBuffer out(sink, block_size);

    char* p = out.room(5);
    *p++ = 1;
    out.advance(putLittleEndian(p, static_cast<std::int32_t>(parts.size())));
    for (const TDetail& part : parts) {
        out.advance(putLittleEndian(out.room(2), static_cast<std::uint16_t>(part.Name.size())));
    }
    for (const TDetail& part : parts) out.putBytes(part.Name.data(), part.Name.size());
    for (const TDetail& part : parts) out.advance(putMaterial(out.room(kMaterialRecord), part));
    for (const TDetail& part : parts) {
        out.advance(putLittleEndian(out.room(4), static_cast<std::int32_t>(storedTriangles(part))));
    }
    for (const TDetail& part : parts) {
        const std::size_t count = storedTriangles(part);
        for (std::size_t j = 0; j < count; ++j) {
            p = out.room(kTriangleRecord);
            p = putVector(p, part.Normals[j]);
            p = putVector(p, part.VertexA[j]);
            p = putVector(p, part.VertexB[j]);
            out.advance(putVector(p, part.VertexC[j]));
        }
    }
    out.flush();
}

std::string OglBytes(const TModel& model) {
    checkNames(model);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(OglSize(model)));
    WriteOgl(model, [&bytes](const char* data, std::size_t size) { bytes.append(data, size); });
    return bytes;
}

namespace {

[[noreturn]] void fail(int code) { throw IoError(IoErrorText(code), code); }

[[noreturn]] void failErrno(int err, const std::string& path) {
    if (err == ENOSPC || err == EDQUOT) fail(kDiskFull);
    ThrowIoError(err, path);
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Where the bytes have to go: `path`, or the file at the end of a chain of
// symbolic links, so that saving through a link updates the file the link
// points to and keeps the link, as editors do.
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
class TempFile {
public:
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
    int fd = -1;
    std::string path;  // cleared once renamed into place
};

// Creates a new file next to `target`, named after it with a random suffix.
// O_EXCL makes sure no existing file is ever opened in its place.
void createTemporary(TempFile& temp, const std::string& target, mode_t mode) {
    static std::atomic<std::uint64_t> counter{0};
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t seed = now ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        seed = seed * 6364136223846793005u + 1442695040888963407u + counter.fetch_add(1);
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = folder + "." + base + ".";
        std::uint64_t bits = seed >> 16;
        for (int k = 0; k < 8; ++k, bits /= 36) name += kLetters[bits % 36];
        name += ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temp.fd = fd;
            temp.path = name;
            return;
        }
        if (errno != EEXIST) failErrno(errno, target);
    }
    failErrno(EEXIST, target);
}

void writeAll(int fd, const char* data, std::size_t size, const OglFileCalls& calls, const std::string& path) {
    while (size > 0) {
        const long written = calls.write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            failErrno(errno, path);
        }
        // A write that stores nothing, where the system gave no reason: the
        // disk has no room left for the rest.
        if (written == 0) fail(kDiskFull);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void streamTo(int fd, const TModel& model, const OglFileCalls& calls, const std::string& path) {
    // Big blocks: few system calls, and the block stays in the cache between
    // being filled and being written.
    WriteOgl(
        model, [&](const char* data, std::size_t size) { writeAll(fd, data, size, calls, path); },
        std::size_t{1} << 20);
}

// A device or pipe cannot be replaced by renaming; it is written in place.
void writeInPlace(const TModel& model, const std::string& path, const OglFileCalls& calls) {
    TempFile file;  // only its descriptor: no path to remove
    file.fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) failErrno(errno, path);
    streamTo(file.fd, model, calls, path);
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0) failErrno(errno, path);
}

}  // namespace

void WriteOglFile(const TModel& model, const std::string& path) {
    WriteOglFile(model, path,
                 OglFileCalls{[](int fd, const void* data, std::size_t size) { return static_cast<long>(::write(fd, data, size)); },
                              [](int fd) { return ::fsync(fd); }});
}

void WriteOglFile(const TModel& model, const std::string& path, const OglFileCalls& calls) {
    checkNames(model);
    if (path.empty()) fail(kInvalidFilename);
    const std::string target = followLinks(path);

    struct stat old {};
    bool replacing = false;
    if (::stat(target.c_str(), &old) == 0) {
        if (S_ISDIR(old.st_mode)) fail(kAccessDenied);
        if (!S_ISREG(old.st_mode)) {
            writeInPlace(model, target, calls);
            return;
        }
        // A file without any write permission bit is read-only to the user,
        // root included; the rename below would otherwise replace it.
        if ((old.st_mode & 0222) == 0) fail(kAccessDenied);
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) failErrno(errno, target);
        replacing = true;
    } else if (errno != ENOENT) {
        failErrno(errno, target);
    } else if (target.ends_with('/')) {
        fail(kInvalidFilename);
    }

    TempFile temp;
    createTemporary(temp, target, replacing ? 0600 : 0666);
    streamTo(temp.fd, model, calls, target);
    if (replacing) {
        // Keep who owns the file and who may read it. Changing the owner
        // needs privileges; without them the file stays the saver's.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
            if (::fchown(temp.fd, old.st_uid, old.st_gid) != 0) (void)::fchown(temp.fd, static_cast<uid_t>(-1), old.st_gid);
        }
        if (::fchmod(temp.fd, old.st_mode & 07777) != 0) failErrno(errno, target);
    }
    // On disk before it takes the target's place: after a crash the target
    // is either the old file or the complete new one.
    if (calls.fsync(temp.fd) != 0) failErrno(errno, target);
    const int fd = temp.fd;
    temp.fd = -1;
    if (::close(fd) != 0) failErrno(errno, target);
    if (::rename(temp.path.c_str(), target.c_str()) != 0) failErrno(errno, target);
    temp.path.clear();

    // Make the rename itself durable; the save has succeeded either way.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
}

}  // namespace mesharo
