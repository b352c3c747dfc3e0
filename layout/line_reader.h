#pragma once
// Splits VRML input into lines the way the importer sees them:
//   - a line feed ends a line;
//   - a carriage return right before the line feed is not part of the line,
//     and a carriage return anywhere else is dropped from it;
//   - the last line needs no line end;
//   - reading when nothing is left gives an empty line, not an error;
//   - the import loop's end test (atLoopEnd) also takes a Ctrl-Z (byte 26)
//     as the first byte of the next line as the end of the file; plain reads
//     (those of a material block or a list) read such a line like any other;
//   - a line of kLongestLine bytes or more (or of the limit the reader was
//     given) is refused with LayoutError (LineTooLongText), so that no file,
//     however big or sparse, makes the reader hold more than one and a half
//     times that.
//
// The input is either a byte buffer held by the caller or a file read in
// large blocks, so a big model never sits in memory twice.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mesharo {

class InputFile;

// A list goes on after a line whose last character is "," or "[": the one
// rule for the importer, which reads the rows, and for the reader, which
// counts them ahead.
inline bool ContinuesList(char last) { return last == ',' || last == '['; }
inline bool ContinuesList(std::string_view line) { return !line.empty() && ContinuesList(line.back()); }

class LineReader {
public:
    // Reads from `bytes`, which must outlive the reader.
    explicit LineReader(std::string_view bytes, std::size_t longest_line = kLongestLine);
    // Reads `file` block by block from its start, whatever its position (so
    // that the layout rule and the importer read one open file each from
    // its start); the file must outlive the reader.
    // Read errors throw IoError (io/file_io.h). `block_size` only changes
    // how the file is cut into reads, never what the lines are: small blocks
    // let tests and the fuzzer reach every block edge with small files.
    // `longest_line` is the length from which a line is refused; tests give
    // small ones to prove the refusal without reading hundreds of megabytes.
    static constexpr std::size_t kDefaultBlockSize = std::size_t{1} << 20;
    static constexpr std::size_t kLongestLine = std::size_t{256} << 20;
    explicit LineReader(InputFile& file, std::size_t block_size = kDefaultBlockSize,
                        std::size_t longest_line = kLongestLine);

    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Called after each block is read from the file, with the bytes read so
    // far (progress for the caller, and a place to stop a long read: what it
    // throws comes out of the read that called it).
    void onBlock(std::function<void(std::uint64_t bytes_read)> hook) { on_block_ = std::move(hook); }

    // The end test of the import loop.
    bool atLoopEnd();

    // The next line, without its line end and without carriage returns; an
    // empty line once the input is used up. The view stays valid until the
    // next call. Throws LayoutError for a line of the longest length or more.
    std::string_view next();

    // The bytes next() reads from without another read of the input (empty
    // when it would read first). A caller that finds a whole line there can
    // take it with takeLine instead of next(), without a second pass over it.
    std::string_view buffered() const noexcept { return {pos_, static_cast<std::size_t>(end_ - pos_)}; }

    // Takes the line that ends at `line_feed`, a line feed inside buffered(),
    // as next() would, when the caller has checked that the line holds no
    // carriage return; returns the line. False, with nothing taken, when the
    // line is as long as the longest line or longer (next() refuses it).
    bool takeLine(const char* line_feed, std::string_view& line) noexcept {
        const std::size_t length = static_cast<std::size_t>(line_feed - pos_);
        if (length >= longest_line_) return false;
        line = {pos_, length};
        pos_ = line_feed + 1;
        ++line_number_;
        return true;
    }

    // How many rows a list would read from here: the lines up to and
    // including the first whose last character is not "," or "[" (an empty
    // line at the end of the input counts too). Counting stops early at a
    // line shorter than `min_length`, which cannot hold a row. Reads ahead
    // without consuming anything; used to size the lists before they fill.
    int64_t countListRowsAhead(std::size_t min_length);

    // 1-based number of the line that next() returned last (0 before the
    // first read). Reads past the end count too, so an error on the empty
    // line read there names the line after the last one.
    int64_t lineNumber() const noexcept { return line_number_; }

private:
    bool refill();  // false when the input has nothing more
    std::string_view dropCarriageReturns(const char* begin, const char* end);

    InputFile* file_ = nullptr;
    std::size_t longest_line_ = kLongestLine;
    std::string block_;  // the current block of a file and the unread rest of the one before
    const char* pos_ = nullptr;
    const char* end_ = nullptr;
    std::size_t scanned_ = 0;        // bytes after pos_ already known to hold no line feed
    bool exhausted_ = false;         // nothing more to read from the input
    std::uint64_t bytes_read_ = 0;   // from the file so far: the file offset of end_
    std::string line_;               // a line that had carriage returns inside
    std::unique_ptr<char[]> ahead_;  // the file past the block, when rows are counted ahead
    std::size_t block_size_ = kDefaultBlockSize;
    int64_t line_number_ = 0;
    std::function<void(std::uint64_t)> on_block_;
};

}  // namespace mesharo
