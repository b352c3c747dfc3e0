#pragma once
// The listing box of the main window: an editable multi-line text box that
// takes listings of millions of lines at once. A general text widget lays out
// every line it holds (a 4-million-line listing takes it half a minute and
// gigabytes); this one keeps each appended listing as the bytes it came in,
// with one offset per line, and lays out only the lines on the screen.
//
// It behaves as the program's text box always did: the user can type, select,
// cut, copy, paste and undo anywhere, also inside a listing; each listing
// starts on a line of its own after whatever the box holds; long lines wrap at
// the box's width; Tab moves to the next control.

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/gl_listing.h"
#include "model/detail.h"

class QMenu;
class QTextLayout;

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

}  // namespace mesharo

// A place in the text: a line (from 0) and a column in that line's UTF-16
// text (from 0 to the line's length).
struct TTextPos {
    std::size_t line = 0;
    int column = 0;
    friend bool operator==(const TTextPos&, const TTextPos&) = default;
    friend auto operator<=>(const TTextPos&, const TTextPos&) = default;
};

// The text of the box as a list of lines, never empty (an empty text is one
// empty line). Appended listings stay in their bytes; only lines the user
// changes are held as strings of their own, so an edit costs the same in a
// listing of ten lines and of ten million.
class TListingText {
public:
    TListingText();

    std::size_t lineCount() const { return m_lineCount; }
    QString line(std::size_t index) const;
    int lineLength(std::size_t index) const;
    TTextPos end() const;

    struct Block;
    // A listing made ready to append: its lines found. Any thread may make
    // one; it holds no reference to any text box.
    using Prepared = std::vector<std::shared_ptr<const Block>>;
    static Prepared prepareListing(std::string&& listing);
    // A model's listing, its lines formatted as they are shown.
    static Prepared prepareListing(std::shared_ptr<const mesharo::ModelListing> listing);

    // Adds the lines of `listing` (8-bit text; each line ended by '\n') after
    // the text: on the last line when that is empty, otherwise on a new line.
    // The text then ends with a line end, as after every line of the listing.
    void appendListing(Prepared listing);
    void appendListing(std::string&& listing) { appendListing(prepareListing(std::move(listing))); }

    // Puts `text` (lines separated by "\n", "\r\n" or "\r") in place of the
    // text from `from` to `to` and returns the place right after it.
    TTextPos replace(TTextPos from, TTextPos to, const QString& text);

    // The text between two places, lines joined by "\n".
    QString text(TTextPos from, TTextPos to) const;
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

struct TListingText::Change {
    std::size_t first = 0;
    std::size_t count = 0;
    std::vector<Piece> lines;
};

class TListingView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TListingView(QWidget* parent = nullptr);
    ~TListingView() override;

    // Appends a listing (see TListingText::appendListing). Not an edit of the
    // user's: it cannot be undone, and it clears what could be.
    void appendListing(TListingText::Prepared listing);
    void appendListing(std::string&& listing) { appendListing(TListingText::prepareListing(std::move(listing))); }
    void appendListing(std::shared_ptr<const mesharo::ModelListing> listing) {
        appendListing(TListingText::prepareListing(std::move(listing)));
    }

    QString toPlainText() const { return m_text.toPlainText(); }
    void setPlainText(const QString& text);
    const TListingText& document() const { return m_text; }

    bool isReadOnly() const { return false; }
    TTextPos cursorPosition() const { return m_cursor; }
    void setCursorPosition(TTextPos position, bool keepAnchor = false);
    bool hasSelection() const { return m_anchor != m_cursor; }
    QString selectedText() const;
    // The first line shown at the top and the wrapped row of it there.
    std::size_t topLine() const { return m_topLine; }
    int topRow() const { return m_topRow; }

public slots:
    void selectAll();
    void copy();
    void cut();
    void paste();
    void undo();
    void redo();

signals:
    void textChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QTextLayout& layoutOf(std::size_t line) const;
    void forgetLayouts();
    int wrapWidth() const;
    int rowOf(TTextPos position) const;
    int rowTop(std::size_t line, int row) const;
    TTextPos hitTest(QPoint point) const;
    QRect cursorRect() const;
    void scrollRows(int rows);
    void ensureCursorVisible();
    void syncScrollBar();
    void edit(const QString& text);
    void deleteSelection();
    void moveVertically(int rows, bool keepAnchor);
    TTextPos nextPosition(TTextPos position, bool word) const;
    TTextPos previousPosition(TTextPos position, bool word) const;
    void restartBlink();
    void afterEdit();

    TListingText m_text;
    TTextPos m_cursor;
    TTextPos m_anchor;
    int m_preferredX = -1;      // the column's x kept while moving up and down
    std::size_t m_topLine = 0;  // the line at the top of the box
    int m_topRow = 0;           // its wrapped row at the top
    bool m_settingBar = false;
    int m_wheelRest = 0;
    bool m_cursorShown = true;
    bool m_selecting = false;
    QTimer m_blink;
    std::vector<std::unique_ptr<TListingText::Change>> m_undo;
    std::vector<std::unique_ptr<TListingText::Change>> m_redo;
    mutable std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> m_layouts;
};
