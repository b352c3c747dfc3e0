/*
 * Keeps a text of lines as a row of pieces: runs of editable strings, or windows on shared blocks
 * that hold listing bytes or a model formatting its lines on request. Large listings thus need no
 * string per line, and an edit turns only the lines it touches into strings. Reads find a line's
 * piece through m_starts. Edits split pieces at line borders, swap them and end in rebuild, which
 * restores m_starts and m_lineCount. The text has at least one line, possibly empty.
 * prepareListing builds blocks apart from the text, and appendListing then attaches them.
 */
#include "ui/listing_text.h"

#include <QStringList>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace mesharo {

// One appended listing: its bytes and where each of its lines starts, or a
// model's listing, whose lines are formatted when they are asked for.
struct ListingText::Block {
    // Used only while model is null; otherwise bytes and starts stay empty and every question goes
    // to the model.
    std::string bytes;
    std::vector<uint32_t> starts;
    std::shared_ptr<const ModelListing> model;

    std::size_t lines() const { return model ? model->lineCount() : starts.size(); }
    std::string_view bytesOf(std::size_t index) const {
        const std::size_t begin = starts[index];
        std::size_t end = index + 1 < starts.size() ? starts[index + 1] : bytes.size();
        if (end > begin && bytes[end - 1] == '\n') --end;
        return std::string_view(bytes).substr(begin, end - begin);
    }
    QString line(std::size_t index) const;
    int length(std::size_t index) const {
        return model ? model->lineLength(index) : static_cast<int>(bytesOf(index).size());
    }
    // Whether the listing's last line ends with a line end (a model's always does).
    bool endsWithLineEnd() const { return model || bytes.back() == '\n'; }
};

namespace {

// Latin-1 makes one character of each byte, so Block::length can give a byte count as the line's
// length without building the string.
QString fromBytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Every kind of line end as "\n".
QString unifyLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

ListingText::Piece heldLines(std::vector<QString> lines) {
    ListingText::Piece piece;
    piece.lines = std::move(lines);
    return piece;
}

}  // namespace

QString ListingText::Block::line(std::size_t index) const {
    return model ? model->line(index) : fromBytes(bytesOf(index));
}

QString ModelListing::line(std::size_t index) const {
    char text[kListingLineMaxLength];
    // m_lines.line writes into the buffer and returns the end of what it wrote; the difference is
    // the length, and no terminating zero is needed.
    return fromBytes(std::string_view(text, static_cast<std::size_t>(m_lines.line(index, text) - text)));
}

int ModelListing::lineLength(std::size_t index) const {
    char text[kListingLineMaxLength];
    return static_cast<int>(m_lines.line(index, text) - text);
}

void ModelListing::keep(TModel&& model) {
    m_kept = std::make_unique<TModel>(std::move(model));
    // The model now lives at a new address, so the line formatter must be pointed at it after the
    // move.
    m_lines.rebind(*m_kept);
}

ListingText::ListingText() {
    m_pieces.push_back(heldLines({QString()}));
    rebuild();
}

void ListingText::rebuild() {
    // Pieces held as strings that meet are joined, so that many small edits
    // do not leave many small pieces.
    std::vector<Piece> joined;
    joined.reserve(m_pieces.size());
    for (Piece& piece : m_pieces) {
        // An empty piece would share its start with the next one, and pieceAt needs starts that
        // strictly increase.
        if (piece.size() == 0) continue;
        if (!piece.block && !joined.empty() && !joined.back().block) {
            auto& lines = joined.back().lines;
            lines.insert(lines.end(), std::make_move_iterator(piece.lines.begin()),
                         std::make_move_iterator(piece.lines.end()));
            continue;
        }
        joined.push_back(std::move(piece));
    }
    if (joined.empty()) joined.push_back(heldLines({QString()}));
    m_pieces = std::move(joined);
    m_starts.resize(m_pieces.size());
    std::size_t line = 0;
    for (std::size_t i = 0; i < m_pieces.size(); ++i) {
        // Pieces of 3 and 2 lines get the starts 0 and 3, and the line count becomes 5.
        m_starts[i] = line;
        line += m_pieces[i].size();
    }
    m_lineCount = line;
}

std::size_t ListingText::pieceAt(std::size_t line) const {
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), line);
    return static_cast<std::size_t>(it - m_starts.begin()) - 1;
}

QString ListingText::line(std::size_t index) const {
    const std::size_t p = pieceAt(index);
    const Piece& piece = m_pieces[p];
    const std::size_t offset = index - m_starts[p];
    if (piece.block) return piece.block->line(piece.first + offset);
    return piece.lines[offset];
}

int ListingText::lineLength(std::size_t index) const {
    const std::size_t p = pieceAt(index);
    const Piece& piece = m_pieces[p];
    const std::size_t offset = index - m_starts[p];
    if (piece.block) return piece.block->length(piece.first + offset);
    return static_cast<int>(piece.lines[offset].size());
}

TextPos ListingText::end() const { return {m_lineCount - 1, lineLength(m_lineCount - 1)}; }

// Makes `line` the first line of a piece and returns that piece's index
// (m_pieces.size() for the end of the text).
std::size_t ListingText::splitAt(std::size_t line) {
    if (line >= m_lineCount) return m_pieces.size();
    const std::size_t p = pieceAt(line);
    const std::size_t offset = line - m_starts[p];
    if (offset == 0) return p;
    Piece& piece = m_pieces[p];
    Piece tail;
    if (piece.block) {
        tail.block = piece.block;
        // Both halves share the block and no line is copied: a window of 5 lines from 10, split at
        // offset 2, becomes 10 to 11 and 12 to 14. The tail's count must be taken before the head
        // is shortened.
        tail.first = piece.first + offset;
        tail.count = piece.count - offset;
        piece.count = offset;
    } else {
        tail.lines.assign(std::make_move_iterator(piece.lines.begin() + static_cast<std::ptrdiff_t>(offset)),
                          std::make_move_iterator(piece.lines.end()));
        piece.lines.resize(offset);
    }
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(p) + 1, std::move(tail));
    // Kept in step with m_pieces, because swapLines splits a second time before rebuild runs.
    m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(p) + 1, line);
    return p + 1;
}

// Puts `pieces` in place of lines [first, first + count) and returns the
// pieces that held those lines.
std::vector<ListingText::Piece> ListingText::swapLines(std::size_t first, std::size_t count,
                                                       std::vector<Piece> pieces) {
    const std::size_t begin = splitAt(first);
    // This split lies at or after the first one, so it inserts nothing before begin and that index
    // stays valid.
    const std::size_t end = splitAt(first + count);
    std::vector<Piece> removed(std::make_move_iterator(m_pieces.begin() + static_cast<std::ptrdiff_t>(begin)),
                               std::make_move_iterator(m_pieces.begin() + static_cast<std::ptrdiff_t>(end)));
    m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(begin),
                   m_pieces.begin() + static_cast<std::ptrdiff_t>(end));
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(begin), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    rebuild();
    return removed;
}

TextPos ListingText::replace(TextPos from, TextPos to, const QString& text) {
    if (to < from) std::swap(from, to);
    QStringList parts = unifyLineEnds(text).split(QLatin1Char('\n'));
    parts.front().prepend(line(from.line).left(from.column));
    const int column = static_cast<int>(parts.back().size());
    parts.back().append(line(to.line).mid(to.column));
    const std::size_t inserted = static_cast<std::size_t>(parts.size());
    std::vector<QString> lines(std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
    std::vector<Piece> replacement;
    replacement.push_back(heldLines(std::move(lines)));
    auto change = std::make_unique<Change>();
    change->first = from.line;
    change->count = inserted;
    change->lines = swapLines(from.line, to.line - from.line + 1, std::move(replacement));
    m_lastChange = std::move(change);
    return {from.line + inserted - 1, column};
}

void ListingText::revert(Change& change) {
    // Counted before the pieces are moved away. Afterwards the change holds the lines just taken
    // out, so a second call puts them back; the text must be as the last call left it.
    std::size_t count = 0;
    for (const Piece& piece : change.lines) count += piece.size();
    change.lines = swapLines(change.first, change.count, std::move(change.lines));
    change.count = count;
}

QString ListingText::text(TextPos from, TextPos to) const {
    if (to < from) std::swap(from, to);
    if (from.line == to.line) return line(from.line).mid(from.column, to.column - from.column);
    QString result = line(from.line).mid(from.column);
    for (std::size_t i = from.line + 1; i < to.line; ++i) {
        result += QLatin1Char('\n');
        result += line(i);
    }
    result += QLatin1Char('\n');
    result += line(to.line).left(to.column);
    return result;
}

ListingText::Prepared ListingText::prepareListing(std::string&& listing) {
    Prepared blocks;
    // Line offsets are 32 bits: a listing beyond 4 GiB is kept in parts.
    constexpr std::size_t kMaxBlock = std::numeric_limits<uint32_t>::max();
    while (listing.size() > kMaxBlock) {
        // The cut falls just behind the last line end that fits. If none does, rfind gives npos,
        // which plus 1 wraps to 0, and the overlong line is broken at the limit.
        std::size_t cut = listing.rfind('\n', kMaxBlock - 1) + 1;
        if (cut == 0) cut = kMaxBlock;
        blocks.push_back(makeBlock(listing.substr(0, cut)));
        listing.erase(0, cut);
    }
    if (!listing.empty()) blocks.push_back(makeBlock(std::move(listing)));
    return blocks;
}

ListingText::Prepared ListingText::prepareListing(std::shared_ptr<const ModelListing> listing) {
    // No blocks at all, which appendListing takes as nothing to do.
    if (!listing || listing->lineCount() == 0) return {};
    auto block = std::make_shared<Block>();
    block->model = std::move(listing);
    return {std::move(block)};
}

std::shared_ptr<const ListingText::Block> ListingText::makeBlock(std::string&& bytes) {
    auto block = std::make_shared<Block>();
    block->bytes = std::move(bytes);
    const char* const data = block->bytes.data();
    const char* const end = data + block->bytes.size();
    // Listing lines are some 50 bytes long.
    block->starts.reserve(block->bytes.size() / 40 + 1);
    block->starts.push_back(0);
    for (const char* p = data; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        // A line end in the last byte opens no further line here; appendListing adds the empty
        // line after it.
        if (p == nullptr || ++p == end) break;
        block->starts.push_back(static_cast<uint32_t>(p - data));
    }
    return block;
}

void ListingText::appendListing(Prepared listing) {
    if (listing.empty()) return;
    // The listing's first line goes on the last line when that is empty.
    if (lineLength(m_lineCount - 1) == 0) {
        const std::size_t last = splitAt(m_lineCount - 1);
        // The split put the empty last line in a piece of its own, so nothing else is dropped.
        // m_starts is out of date from here until rebuild.
        m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(last), m_pieces.end());
    }
    for (std::shared_ptr<const Block>& block : listing) {
        Piece piece;
        piece.count = block->lines();
        piece.block = std::move(block);
        m_pieces.push_back(std::move(piece));
    }
    // Gives the text an empty last line after a closing line end, which the next listing then
    // takes over.
    if (m_pieces.back().block->endsWithLineEnd()) m_pieces.push_back(heldLines({QString()}));
    rebuild();
}

}  // namespace mesharo
