#include "layout/line_reader.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "io/file_io.h"
#include "layout/layout_messages.h"
#include "model/errors.h"

namespace mesharo {

namespace {

// Blocks of LineReader::kDefaultBlockSize are big enough that the read calls
// cost nothing next to the parsing, small enough to stay out of the memory
// that a big model needs.
constexpr std::size_t kFirstPieceAhead = std::size_t{16} << 10;
// Pieces read ahead grow to this: a bigger one saves no time worth the
// memory it holds beside a big model.
constexpr std::size_t kLargestPieceAhead = std::size_t{256} << 10;
constexpr std::size_t kSmallestBlock = std::size_t{64} << 10;
constexpr std::size_t kLongestCountedRow = std::size_t{64} << 10;

// The first line feed in [p, end), or nullptr. Rows are a few dozen bytes:
// a call of memchr per row costs more than the search, so the search is
// inline, 16 bytes at a time where the processor has SSE2.
const char* findLineFeed(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
        if (found != 0) return p + __builtin_ctz(found);
    }
#endif
    return static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
}

// Counts list rows over input that arrives in pieces.
class RowCounter {
public:
    explicit RowCounter(std::size_t min_length) : min_length_(min_length) {}

    // Takes the next piece; true once the list has ended.
    bool feed(const char* p, const char* end) {
        while (p < end) {
            const char* feed_at = findLineFeed(p, end);
            const char* stop = feed_at != nullptr ? feed_at : end;
            for (const char* q = stop; q > p;) {
                if (*--q != '\r') {
                    last_ = *q;
                    break;
                }
            }
            length_ += static_cast<std::size_t>(stop - p);
            // The count only sizes the lists: a line far longer than any row
            // ends it, rather than reading on through a file that may be one
            // endless line.
            if (length_ > kLongestCountedRow) return true;
            if (feed_at == nullptr) return false;
            ++rows_;
            if (length_ < min_length_ || !ContinuesList(last_)) return true;
            length_ = 0;
            last_ = 0;
            p = feed_at + 1;
        }
        return false;
    }

    // The input has ended: a last line without a line end is a row, and so
    // is the empty line read after it if it goes on (or after the last line
    // end, which went on).
    int64_t finish() const {
        if (length_ == 0) return rows_ + 1;
        const bool goes_on = length_ >= min_length_ && ContinuesList(last_);
        return rows_ + (goes_on ? 2 : 1);
    }

    int64_t rows() const { return rows_; }

private:
    std::size_t min_length_;
    std::size_t length_ = 0;
    char last_ = 0;
    int64_t rows_ = 0;
};

}  // namespace

LineReader::LineReader(std::string_view bytes, std::size_t longest_line)
    : longest_line_(longest_line), pos_(bytes.data()), end_(bytes.data() + bytes.size()), exhausted_(true) {}

LineReader::LineReader(InputFile& file, std::size_t block_size, std::size_t longest_line)
    // A small file needs no block bigger than itself (and the first read then
    // takes all of it); a file that grows meanwhile only costs more reads.
    : file_(&file), longest_line_(longest_line),
      block_size_(std::max<std::size_t>(std::min(block_size, std::max(file.size() + 1, kSmallestBlock)), 1)) {
    block_.resize(block_size_);
    pos_ = end_ = block_.data();
}

bool LineReader::refill() {
    if (exhausted_) return false;
    // Keep the unread rest at the front of the block and read after it; a
    // line longer than the block makes the block grow.
    const std::size_t rest = static_cast<std::size_t>(end_ - pos_);
    if (rest > 0 && pos_ != block_.data()) std::memmove(block_.data(), pos_, rest);
    if (rest == block_.size()) block_.resize(block_.size() * 2);
    const std::size_t got = file_->readAt(bytes_read_, block_.data() + rest, block_.size() - rest);
    bytes_read_ += got;
    pos_ = block_.data();
    end_ = pos_ + rest + got;
    if (got == 0) exhausted_ = true;
    if (on_block_) on_block_(bytes_read_);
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
        if (left >= longest_line_) throw LayoutError(LineTooLongText());
        if (!refill()) {
            line_end = end_;
            break;
        }
    }
    if (static_cast<std::size_t>(line_end - pos_) >= longest_line_) throw LayoutError(LineTooLongText());
    const char* begin = pos_;
    pos_ = line_end < end_ ? line_end + 1 : end_;
    scanned_ = 0;

    const char* last = line_end;
    if (last > begin && last[-1] == '\r') --last;
    if (begin == last || std::memchr(begin, '\r', static_cast<std::size_t>(last - begin)) == nullptr)
        return {begin, static_cast<std::size_t>(last - begin)};
    return dropCarriageReturns(begin, last);
}

int64_t LineReader::countListRowsAhead(std::size_t min_length) {
    RowCounter counter(min_length);
    if (counter.feed(pos_, end_)) return counter.rows();
    if (file_ != nullptr && !exhausted_) {
        // Most lists end soon after the block: read ahead in small pieces
        // first, and in bigger ones while the list goes on.
        const std::size_t largest = std::min(kLargestPieceAhead, block_size_);
        if (!ahead_) ahead_.reset(new char[largest]);
        std::size_t piece = std::min(kFirstPieceAhead, largest);
        std::uint64_t offset = bytes_read_;
        for (;;) {
            const std::size_t got = file_->readAt(offset, ahead_.get(), piece);
            if (got == 0) break;
            offset += got;
            if (counter.feed(ahead_.get(), ahead_.get() + got)) return counter.rows();
            piece = std::min(piece * 2, largest);
        }
    }
    return counter.finish();
}

std::string_view LineReader::dropCarriageReturns(const char* begin, const char* end) {
    line_.clear();
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\r') line_ += *p;
    }
    return line_;
}

}  // namespace mesharo
