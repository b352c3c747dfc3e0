#include "model/line_reader.h"

#include <cstring>

#include "model/file_io.h"

namespace mesharo {

namespace {

// Big enough that the read calls cost nothing next to the parsing, small
// enough to stay out of the memory that a big model needs.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;

}  // namespace

LineReader::LineReader(std::string_view bytes)
    : pos_(bytes.data()), end_(bytes.data() + bytes.size()), exhausted_(true) {}

LineReader::LineReader(InputFile& file) : file_(&file) {
    block_.resize(kBlockSize);
    pos_ = end_ = block_.data();
}

bool LineReader::refill() {
    if (exhausted_) return false;
    // Keep the unread rest at the front of the block and read after it; a
    // line longer than the block makes the block grow.
    const std::size_t rest = static_cast<std::size_t>(end_ - pos_);
    if (rest > 0 && pos_ != block_.data()) std::memmove(block_.data(), pos_, rest);
    if (rest == block_.size()) block_.resize(block_.size() * 2);
    const std::size_t got = file_->read(block_.data() + rest, block_.size() - rest);
    pos_ = block_.data();
    end_ = pos_ + rest + got;
    if (got == 0) exhausted_ = true;
    return got > 0;
}

bool LineReader::atLoopEnd() {
    while (pos_ == end_) {
        if (!refill()) return true;
    }
    return *pos_ == '\x1A';
}

std::string_view LineReader::next() {
    ++line_number_;
    const char* line_end;
    for (;;) {
        const std::size_t left = static_cast<std::size_t>(end_ - pos_);
        const void* feed = left > scanned_ ? std::memchr(pos_ + scanned_, '\n', left - scanned_) : nullptr;
        if (feed != nullptr) {
            line_end = static_cast<const char*>(feed);
            break;
        }
        scanned_ = left;
        if (!refill()) {
            line_end = end_;
            break;
        }
    }
    const char* begin = pos_;
    pos_ = line_end < end_ ? line_end + 1 : end_;
    scanned_ = 0;

    const char* last = line_end;
    if (last > begin && last[-1] == '\r') --last;
    if (begin == last || std::memchr(begin, '\r', static_cast<std::size_t>(last - begin)) == nullptr)
        return {begin, static_cast<std::size_t>(last - begin)};
    return dropCarriageReturns(begin, last);
}

std::string_view LineReader::dropCarriageReturns(const char* begin, const char* end) {
    line_.clear();
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\r') line_ += *p;
    }
    return line_;
}

}  // namespace mesharo
