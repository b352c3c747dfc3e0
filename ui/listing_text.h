#pragma once
// The text of the listing box, without the box: a list of lines kept as the
// bytes each appended listing came in (with one offset per line) or as a
// model's listing formatted line by line when it is asked for, and only the
// lines the user changed held as strings of their own. An edit costs the same
// in a listing of ten lines and of ten million, and undo swaps runs of lines
// back and forth. No widget code: the box (ui/listing_view) lays out and
// draws what this holds.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/gl_listing.h"
#include "model/detail.h"

namespace mesharo {

// A model's listing as the box holds it: no text, only the model's address
// (and where each part's lines start), each line formatted when the box
// shows it. The window's own model is shown where it is; before the window
// replaces it, keep() takes its content over (moved, not copied) for as long
// as the box still holds lines of this listing.
class ModelListing {
public:
    explicit ModelListing(const TModel& model) : m_lines(model) {}

    std::size_t lineCount() const { return m_lines.count(); }
    QString line(std::size_t index) const;
    int lineLength(std::size_t index) const;

    // The model shown moves here and is what the lines come from from now on.
    void keep(TModel&& model);

private:
    ListingLines m_lines;
    std::unique_ptr<TModel> m_kept;
};

// A place in the text: a line (from 0) and a column in that line's UTF-16
// text (from 0 to the line's length).
struct TextPos {
    std::size_t line = 0;
    int column = 0;
    friend bool operator==(const TextPos&, const TextPos&) = default;
    friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

// The text of the box as a list of lines, never empty (an empty text is one
// empty line). Appended listings stay in their bytes; only lines the user
// changes are held as strings of their own, so an edit costs the same in a
// listing of ten lines and of ten million.
class ListingText {
public:
    ListingText();

    std::size_t lineCount() const { return m_lineCount; }
    QString line(std::size_t index) const;
    int lineLength(std::size_t index) const;
    TextPos end() const;

    struct Block;
    // A listing made ready to append: its lines found. Any thread may make
    // one; it holds no reference to any text box.
    using Prepared = std::vector<std::shared_ptr<const Block>>;
    static Prepared prepareListing(std::string&& listing);
    // A model's listing, its lines formatted as they are shown.
    static Prepared prepareListing(std::shared_ptr<const ModelListing> listing);

    // Adds the lines of `listing` (8-bit text; each line ended by '\n') after
    // the text: on the last line when that is empty, otherwise on a new line.
    // The text then ends with a line end, as after every line of the listing.
    void appendListing(Prepared listing);
    void appendListing(std::string&& listing) { appendListing(prepareListing(std::move(listing))); }

    // Puts `text` (lines separated by "\n", "\r\n" or "\r") in place of the
    // text from `from` to `to` and returns the place right after it.
    TextPos replace(TextPos from, TextPos to, const QString& text);

    // The text between two places, lines joined by "\n".
    QString text(TextPos from, TextPos to) const;
    QString toPlainText() const { return text({}, end()); }

    // One change, as undo needs it: lines [first, first + count) now stand
    // where `lines` stood. Swapping it back and forth undoes and redoes.
    struct Change;
    // Undoes `change` and turns it into the change that redoes it.
    void revert(Change& change);

    // The number of runs the text is held in (tests check that an edit does
    // not copy a listing).
    std::size_t pieceCount() const { return m_pieces.size(); }

    struct Piece {
        std::shared_ptr<const Block> block;  // lines of an appended listing, or
        std::size_t first = 0;               // (first line in the block)
        std::size_t count = 0;
        std::vector<QString> lines;  // lines held as strings (block empty)
        std::size_t size() const { return block ? count : lines.size(); }
    };

    // The last change made by replace(), for undo.
    std::unique_ptr<Change> takeLastChange() { return std::move(m_lastChange); }

private:
    std::size_t pieceAt(std::size_t line) const;
    std::size_t splitAt(std::size_t line);
    std::vector<Piece> swapLines(std::size_t first, std::size_t count, std::vector<Piece> pieces);
    void rebuild();
    static std::shared_ptr<const Block> makeBlock(std::string&& bytes);

    std::vector<Piece> m_pieces;
    std::vector<std::size_t> m_starts;  // first line of each piece
    std::size_t m_lineCount = 0;
    std::unique_ptr<Change> m_lastChange;
};

struct ListingText::Change {
    std::size_t first = 0;
    std::size_t count = 0;
    std::vector<Piece> lines;
};

}  // namespace mesharo
