/*
 * Turns a model into OGL bytes in a stream. OglNames runs first in each writer, so a name that
 * can't be stored throws before the sink gets a byte. WriteOgl then walks the parts once per
 * section, and the put helpers encode into space that BlockBuffer lends, each returning the
 * position after what it wrote. CompleteTriangles gives the count for the size, the count section
 * and the triangle section alike, which keeps the three in agreement. The in-memory and file
 * writers differ only in the sink they supply.
 */
#include "export/ogl_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "model/codepage.h"
#include "model/errors.h"

namespace mesharo {

namespace {

constexpr std::size_t kMaxNameBytes = 65535;
constexpr std::size_t kSlot = 10;
constexpr std::size_t kMaterialRecord = 14 * kSlot;
constexpr std::size_t kTriangleRecord = 12 * kSlot;

}  // namespace

std::vector<std::string> OglNames(const TModel& model) {
    std::vector<std::string> names(model.Details.size());
    std::string missing;
    for (std::size_t i = 0; i < model.Details.size(); ++i) {
        const std::string& name = model.Details[i].Name;
        if (!EncodeWindows1251Exactly(name, names[i], missing)) {
            throw CodePageError("Part " + std::to_string(i) + " is named \"" + name +
                                "\": the OGL file stores names in Windows-1251, which has no \"" + missing + "\" (" +
                                CodePointText(missing) + ")");
        }
        // Measured after encoding, since the length field counts stored bytes. WriteOgl narrows
        // this size to 16 bits, where 65536 would wrap to 0 and shift everything after the name.
        if (names[i].size() > kMaxNameBytes) {
            throw OglNameError("The name of part " + std::to_string(i) + " is " + std::to_string(names[i].size()) +
                               " bytes long; an OGL file holds at most 65535 bytes per name");
        }
    }
    return names;
}

namespace {

template <typename T>
char* putLittleEndian(char* p, T value) {
    static_assert(std::is_integral_v<T>);
    using U = std::make_unsigned_t<T>;
    // Unsigned, so the shifts below bring in zeros and not copies of a sign bit.
    auto bits = static_cast<U>(value);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &bits, sizeof bits);
    } else {
        for (std::size_t i = 0; i < sizeof bits; ++i) p[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    }
    return p + sizeof bits;
}

// The two tail bytes are set explicitly because the block is allocated uninitialised and reused
// after each flush; otherwise old bytes would leak into the output.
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

// Only the first entry of the list is stored, and its alpha is dropped.
char* putColor(char* p, const std::vector<TRGBA>& list) {
    const TRGBA c = list.empty() ? TRGBA{} : list[0];
    p = putDoubleSlot(p, c.r);
    p = putDoubleSlot(p, c.g);
    return putDoubleSlot(p, c.b);
}

// Four colours of three slots and two single slots make the 14 of kMaterialRecord; room() is asked
// for exactly that much.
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
    // The minimum of 140 bytes lets the largest record that room() is asked for fit in an empty
    // block. size_ must stay declared before data_, whose allocation uses it.
    BlockBuffer(const ByteSink& sink, std::size_t size)
        : sink_(sink), size_(std::max<std::size_t>(size, kMaterialRecord)), data_(new char[size_]) {}

    // Room for `count` more bytes; returns where they go.
    char* room(std::size_t count) {
        // Records are never split, so a block may go out short: with 1000 bytes, eight triangles
        // fill 960, and the ninth needs 120 where 40 are left, so 960 are passed on.
        if (size_ - used_ < count) flush();
        return data_.get() + used_;
    }
    // `end` must derive from the latest room() call, with no flush in between.
    void advance(char* end) { used_ = static_cast<std::size_t>(end - data_.get()); }

    // Unlike room(), this splits its input, so a name may be longer than a block: 300 bytes into
    // an empty block of 140 go as 140, 140 and 20. If the block is already full on entry, the
    // first chunk is 0 and the flush below makes space.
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
    // Held by reference, so the sink must outlive the buffer.
    const ByteSink& sink_;
    std::size_t size_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
};

}  // namespace

namespace {

// `names` must be OglNames of the same model, index for index. One part with a 4-byte name and 2
// triangles gives 5 + 2 + 4 + 140 + 4 + 240 = 395.
std::uint64_t sizeWith(const TModel& model, const std::vector<std::string>& names) {
    std::uint64_t size = 5;
    for (std::size_t i = 0; i < model.Details.size(); ++i) {
        size += 2 + names[i].size() + kMaterialRecord + 4 + kTriangleRecord * CompleteTriangles(model.Details[i]);
    }
    return size;
}

}  // namespace

std::uint64_t OglSize(const TModel& model) { return sizeWith(model, OglNames(model)); }

void WriteOgl(const TModel& model, const ByteSink& sink, std::size_t block_size) {
    const std::vector<std::string> names = OglNames(model);
    const std::vector<TDetail>& parts = model.Details;
    BlockBuffer out(sink, block_size);

    char* p = out.room(5);
    *p++ = 1;
    out.advance(putLittleEndian(p, static_cast<std::int32_t>(parts.size())));
    for (const std::string& name : names) {
        out.advance(putLittleEndian(out.room(2), static_cast<std::uint16_t>(name.size())));
    }
    for (const std::string& name : names) out.putBytes(name.data(), name.size());
    for (const TDetail& part : parts) out.advance(putMaterial(out.room(kMaterialRecord), part));
    for (const TDetail& part : parts) {
        out.advance(putLittleEndian(out.room(4), static_cast<std::int32_t>(CompleteTriangles(part))));
    }
    for (const TDetail& part : parts) {
        const std::size_t count = CompleteTriangles(part);
        for (std::size_t j = 0; j < count; ++j) {
            p = out.room(kTriangleRecord);
            p = putVector(p, part.Normals[j]);
            p = putVector(p, part.VertexA[j]);
            p = putVector(p, part.VertexB[j]);
            out.advance(putVector(p, part.VertexC[j]));
        }
    }
    // BlockBuffer has no destructor that flushes, so without this call the last partial block
    // would be lost.
    out.flush();
}

std::string OglBytes(const TModel& model) {
    std::string bytes;
    const auto size = static_cast<std::size_t>(OglSize(model));
    bytes.reserve(size);
    // The blocks only stage the bytes on their way into `bytes`: a small model
    // needs no block bigger than itself.
    WriteOgl(
        model, [&bytes](const char* data, std::size_t count) { bytes.append(data, count); },
        std::min(size, std::size_t{1} << 20));
    return bytes;
}

void WriteOglFile(const TModel& model, const std::string& path) { WriteOglFile(model, path, SystemSaveCalls()); }

void WriteOglFile(const TModel& model, const std::string& path, const SaveCalls& calls) {
    OglNames(model);  // before the target is touched
    SaveFile(
        path, [&model](const ByteSink& sink) { WriteOgl(model, sink); }, calls);
}

PendingSave StartOglFile(const TModel& model, const std::string& path) {
    OglNames(model);  // before the target is touched
    return StartSave(path, [&model](const ByteSink& sink) { WriteOgl(model, sink); });
}

}  // namespace mesharo
