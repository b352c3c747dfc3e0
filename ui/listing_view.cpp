/*
 * Lays out, draws and edits a long listing, wrapping a line only when something asks for its rows.
 * The view hangs on m_topLine and m_topRow, the wrapped row at the top edge; drawing, hit testing
 * and scrolling measure from it through layouts cached by line number. Typing, pasting, deleting
 * and input method text go through edit(), which records a change, and undo() and redo() pass such
 * changes between two stacks. After a change to the text afterEdit() has to run before a layout is
 * asked for, since the cached ones still show the old lines.
 */
#include "ui/listing_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace mesharo {

namespace {

// Blank pixels left and right of the text. Layouts know nothing of it: drawing adds it to x and
// hitTest() takes it off again.
constexpr int kMargin = 3;
// Checked only in edit(). Redo cannot push the undo stack past it, because each step it puts back
// came from that stack.
constexpr int kUndoLimit = 1000;

// The desktop's redo key, and Ctrl+Y, which users of other systems expect.
bool isRedo(const QKeyEvent* key) {
    return key->matches(QKeySequence::Redo) || (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier);
}

}  // namespace

ListingView::ListingView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    // Without this attribute Qt sends the box no input method events, and inputMethodEvent() would
    // not run.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap, so there is nothing to scroll sideways; the bar is there
    // all the same, as on the box the program always had.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setSingleStep(1);
    // The flash time covers one full on and off cycle, so a phase is half of it: 1000 ms gives
    // 500. The floor of 100 ms keeps a tiny or zero setting from firing the timer without pause.
    m_blink.setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_cursorShown = !m_cursorShown;
        // Only the cursor's surroundings are repainted; the rectangle is one pixel wide, so it is
        // grown by two on each side to cover what was drawn.
        viewport()->update(cursorRect().adjusted(-2, -2, 2, 2));
    });
    syncScrollBar();
}

ListingView::~ListingView() = default;

void ListingView::appendListing(ListingText::Prepared listing) {
    m_text.appendListing(std::move(listing));
    m_undo.clear();
    m_redo.clear();
    // The cursor stays where it was; a cursor on the trailing empty line that
    // the listing took over moves to the listing's end.
    if (m_cursor.line >= m_text.lineCount() || m_cursor.column > m_text.lineLength(m_cursor.line))
        m_cursor = m_text.end();
    // The anchor is tested after the cursor is settled, so an anchor that no longer fits falls
    // back to a valid place and leaves no selection.
    if (m_anchor.line >= m_text.lineCount() || m_anchor.column > m_text.lineLength(m_anchor.line)) m_anchor = m_cursor;
    afterEdit();
}

// Starts over from an empty text and puts the new one in as an edit. The change this records is
// taken and dropped, so undo cannot lead back to the empty text.
void ListingView::setPlainText(const QString& text) {
    m_text = ListingText();
    m_text.replace({}, {}, text);
    m_text.takeLastChange();
    m_undo.clear();
    m_redo.clear();
    m_cursor = m_anchor = {};
    m_topLine = 0;
    m_topRow = 0;
    afterEdit();
}

// Common end of every change to the text. Layouts are cached by line number, and an edit can shift
// the numbers of all lines after it, so the whole cache goes. The top line is pulled back when the
// text became shorter than the scroll position; the subtraction is sound because the text has at
// least one line.
void ListingView::afterEdit() {
    forgetLayouts();
    if (m_topLine >= m_text.lineCount()) {
        m_topLine = m_text.lineCount() - 1;
        m_topRow = 0;
    }
    syncScrollBar();
    viewport()->update();
    emit textChanged();
}

int ListingView::wrapWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

void ListingView::forgetLayouts() { m_layouts.clear(); }

// Returns the wrapped rows of a line, making them on first use. An empty line still gets one row,
// so a layout has a last row to ask for. The reference holds only until the cache is emptied, by
// forgetLayouts() or by a later call that finds more than 512 entries.
QTextLayout& ListingView::layoutOf(std::size_t line) const {
    auto it = m_layouts.find(line);
    if (it != m_layouts.end()) return *it->second;
    // Only the lines on the screen and around the cursor are ever laid out;
    // a few hundred are kept for scrolling back and forth.
    if (m_layouts.size() > 512) m_layouts.clear();
    auto layout = std::make_unique<QTextLayout>(m_text.line(line), font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        // A row knows its height only after its width has broken the text, so the width comes
        // first and y grows last.
        row.setLineWidth(wrapWidth());
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return *m_layouts.emplace(line, std::move(layout)).first->second;
}

// A column where a line wraps belongs to the lower row, as its first character. The column after
// the last character gives the last row.
int ListingView::rowOf(TextPos position) const {
    QTextLayout& layout = layoutOf(position.line);
    const QTextLine row = layout.lineForTextPosition(position.column);
    return row.isValid() ? row.lineNumber() : std::max(0, layout.lineCount() - 1);
}

// The y of a row, relative to the top of the box (may be negative or beyond
// the box). Only called for rows near the screen.
int ListingView::rowTop(std::size_t line, int row) const {
    // The top line starts above the box by the height of its hidden rows. With rows 15 high and
    // m_topRow 2, y starts at -30; if that line has four rows, the next line begins at -30 + 60 =
    // 30. All lines between the two places get laid out, hence the need to stay near the screen.
    qreal y = -layoutOf(m_topLine).lineAt(m_topRow).y();
    if (line >= m_topLine) {
        for (std::size_t i = m_topLine; i < line; ++i) y += layoutOf(i).boundingRect().height();
    } else {
        for (std::size_t i = line; i < m_topLine; ++i) y -= layoutOf(i).boundingRect().height();
    }
    return static_cast<int>(y + layoutOf(line).lineAt(row).y());
}

void ListingView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = viewport()->height();
    // The anchor may stand after the cursor when the selection was made backwards, so the two are
    // put in order by line, then column.
    const TextPos start = std::min(m_anchor, m_cursor);
    const TextPos stop = std::max(m_anchor, m_cursor);
    QTextLayout::FormatRange selection;
    selection.format.setBackground(
        palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    selection.format.setForeground(
        palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));
    qreal y = -layoutOf(m_topLine).lineAt(m_topRow).y();
    for (std::size_t line = m_topLine; line < m_text.lineCount() && y < height; ++line) {
        QTextLayout& layout = layoutOf(line);
        QList<QTextLayout::FormatRange> ranges;
        if (start != stop && line >= start.line && line <= stop.line) {
            selection.start = line == start.line ? start.column : 0;
            const int end = line == stop.line ? stop.column : m_text.lineLength(line) + 1;
            selection.length = end - selection.start;
            ranges.push_back(selection);
        }
        const QPointF origin(kMargin, y);
        layout.draw(&painter, origin, ranges);
        if (line == m_cursor.line && hasFocus() && m_cursorShown) layout.drawCursor(&painter, origin, m_cursor.column);
        y += layout.boundingRect().height();
    }
}

// In viewport coordinates, and so dependent on the scroll position; a cursor scrolled out gives a
// rectangle outside the box.
QRect ListingView::cursorRect() const {
    QTextLayout& layout = layoutOf(m_cursor.line);
    const QTextLine row = layout.lineForTextPosition(m_cursor.column);
    if (!row.isValid()) return {};
    const int x = kMargin + static_cast<int>(row.cursorToX(m_cursor.column));
    const int top = rowTop(m_cursor.line, row.lineNumber());
    return QRect(x, top, 1, static_cast<int>(row.height()));
}

// Gives the nearest text place for a point, also outside the box, which dragging relies on. A
// point above yields the row just over the top one, or the start of the text when there is none.
TextPos ListingView::hitTest(QPoint point) const {
    qreal y = -layoutOf(m_topLine).lineAt(m_topRow).y();
    std::size_t line = m_topLine;
    if (point.y() < 0) {
        // Above the box: the row above the top one.
        if (m_topRow > 0) {
            const QTextLine row = layoutOf(line).lineAt(m_topRow - 1);
            return {line, row.xToCursor(point.x() - kMargin)};
        }
        if (line == 0) return {0, 0};
        QTextLayout& above = layoutOf(line - 1);
        return {line - 1, above.lineAt(above.lineCount() - 1).xToCursor(point.x() - kMargin)};
    }
    for (;; ++line) {
        QTextLayout& layout = layoutOf(line);
        const qreal bottom = y + layout.boundingRect().height();
        // The last line takes every point below it, and its last row every point below that row,
        // so the endless loop ends with a place.
        if (point.y() < bottom || line + 1 == m_text.lineCount()) {
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine row = layout.lineAt(i);
                if (point.y() < y + row.y() + row.height() || i + 1 == layout.lineCount())
                    return {line, row.xToCursor(point.x() - kMargin)};
            }
        }
        y = bottom;
    }
}

// The bar counts lines, not wrapped rows, so its length is known without laying out the text. Its
// highest value is the last line's index, which lets that line stand at the top.
void ListingView::syncScrollBar() {
    // Setting range or value can call scrollContentsBy() at once. Unguarded, that would set
    // m_topRow to 0 and lose a position in the middle of a wrapped line.
    m_settingBar = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<std::size_t>(m_text.lineCount() - 1, std::numeric_limits<int>::max())));
    const int rows = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
    bar->setPageStep(std::max(1, rows / 2));
    bar->setValue(static_cast<int>(m_topLine));
    m_settingBar = false;
}

void ListingView::scrollContentsBy(int, int) {
    if (m_settingBar) return;
    // The bar was moved by the user: its position is the top line.
    m_topLine = static_cast<std::size_t>(verticalScrollBar()->value());
    m_topRow = 0;
    viewport()->update();
}

// Moves the view by wrapped rows, down for positive counts, stepping into the neighbouring line at
// a line's first or last row. It stops early at either end of the text.
void ListingView::scrollRows(int rows) {
    while (rows > 0) {
        if (m_topRow + 1 < layoutOf(m_topLine).lineCount()) {
            ++m_topRow;
        } else if (m_topLine + 1 < m_text.lineCount()) {
            ++m_topLine;
            m_topRow = 0;
        } else {
            break;
        }
        --rows;
    }
    while (rows < 0) {
        if (m_topRow > 0) {
            --m_topRow;
        } else if (m_topLine > 0) {
            --m_topLine;
            m_topRow = layoutOf(m_topLine).lineCount() - 1;
        } else {
            break;
        }
        ++rows;
    }
    syncScrollBar();
    viewport()->update();
}

// Scrolls as little as possible: a cursor above the box becomes the top row, one below is brought
// up to the bottom edge.
void ListingView::ensureCursorVisible() {
    const int row = rowOf(m_cursor);
    if (m_cursor.line < m_topLine || (m_cursor.line == m_topLine && row < m_topRow)) {
        m_topLine = m_cursor.line;
        m_topRow = row;
    } else {
        const QTextLine line = layoutOf(m_cursor.line).lineAt(row);
        // Far below the box: start from the cursor's row and count back.
        if (m_cursor.line > m_topLine + static_cast<std::size_t>(viewport()->height())) {
            // A line is at least a pixel high, so a cursor more lines down than the box has pixels
            // cannot be in view. Jumping there spares rowTop() from laying out all the lines
            // between, which could be millions after Ctrl+End.
            m_topLine = m_cursor.line;
            m_topRow = row;
        }
        const int bottom = rowTop(m_cursor.line, row) + static_cast<int>(line.height());
        const int spacing = std::max(1, fontMetrics().lineSpacing());
        if (bottom > viewport()->height()) {
            // Rounded up to whole rows: 17 pixels too low with a spacing of 15 gives (17 + 14) /
            // 15 = 2.
            const int extra = (bottom - viewport()->height() + spacing - 1) / spacing;
            scrollRows(extra);
            // Rows of other heights: scroll on until the row fits.
            while (rowTop(m_cursor.line, row) + static_cast<int>(line.height()) > viewport()->height() &&
                   (m_topLine < m_cursor.line || m_topRow < row))
                scrollRows(1);
        }
    }
    syncScrollBar();
    viewport()->update();
}

// Clamps the line before the column, since the column's limit is read from that line. With
// keepAnchor the anchor stays and the selection grows or shrinks; otherwise it follows and the
// selection is gone.
void ListingView::setCursorPosition(TextPos position, bool keepAnchor) {
    position.line = std::min(position.line, m_text.lineCount() - 1);
    position.column = std::clamp(position.column, 0, m_text.lineLength(position.line));
    m_cursor = position;
    if (!keepAnchor) m_anchor = position;
    restartBlink();
    ensureCursorVisible();
}

QString ListingView::selectedText() const { return m_text.text(m_anchor, m_cursor); }

void ListingView::restartBlink() {
    m_cursorShown = true;
    if (hasFocus()) m_blink.start();
    viewport()->update();
}

// Replaces the selection with the text, or inserts it at the cursor when nothing is selected.
// Empty text deletes, and with no selection either it returns before an empty step reaches the
// undo stack. A new edit drops the redo steps, which were recorded against a text that no longer
// exists.
void ListingView::edit(const QString& text) {
    if (text.isEmpty() && !hasSelection()) return;
    const TextPos after = m_text.replace(m_anchor, m_cursor, text);
    m_undo.push_back(m_text.takeLastChange());
    if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
    m_redo.clear();
    m_cursor = m_anchor = after;
    m_preferredX = -1;
    afterEdit();
    restartBlink();
    ensureCursorVisible();
}

void ListingView::deleteSelection() {
    if (hasSelection()) edit(QString());
}

void ListingView::undo() {
    if (m_undo.empty()) return;
    auto change = std::move(m_undo.back());
    m_undo.pop_back();
    // revert() turns the change into its own opposite, so the same object can go straight to the
    // other stack. The cursor lands at the start of the first changed line, as a change keeps no
    // column.
    m_text.revert(*change);
    m_cursor = m_anchor = {change->first, 0};
    m_redo.push_back(std::move(change));
    // Has to come before setCursorPosition(), which lays out the cursor's line to scroll to it.
    afterEdit();
    setCursorPosition(m_cursor);
}

void ListingView::redo() {
    if (m_redo.empty()) return;
    auto change = std::move(m_redo.back());
    m_redo.pop_back();
    m_text.revert(*change);
    m_cursor = m_anchor = {change->first, 0};
    m_undo.push_back(std::move(change));
    afterEdit();
    setCursorPosition(m_cursor);
}

// Leaves the scroll position alone, though the cursor goes to the end of the text.
void ListingView::selectAll() {
    m_anchor = {};
    m_cursor = m_text.end();
    viewport()->update();
}

void ListingView::copy() {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void ListingView::cut() {
    copy();
    deleteSelection();
}

void ListingView::paste() {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) edit(text);
}

// The break between two lines counts as one step, and the end of the text returns the same place.
// Within a line the layout picks the stop, so a surrogate pair is not cut in half.
TextPos ListingView::nextPosition(TextPos position, bool word) const {
    if (position.column >= m_text.lineLength(position.line)) {
        if (position.line + 1 < m_text.lineCount()) return {position.line + 1, 0};
        return position;
    }
    QTextLayout& layout = layoutOf(position.line);
    return {position.line,
            layout.nextCursorPosition(position.column, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters)};
}

TextPos ListingView::previousPosition(TextPos position, bool word) const {
    if (position.column == 0) {
        if (position.line > 0) return {position.line - 1, m_text.lineLength(position.line - 1)};
        return position;
    }
    QTextLayout& layout = layoutOf(position.line);
    return {position.line, layout.previousCursorPosition(position.column,
                                                         word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters)};
}

void ListingView::moveVertically(int rows, bool keepAnchor) {
    TextPos position = m_cursor;
    int row = rowOf(position);
    // A negative m_preferredX means none is set. It keeps the x where a run of vertical moves
    // began: from x 200 through a row only 50 wide, the cursor goes back to 200 on the next long
    // row.
    if (m_preferredX < 0)
        m_preferredX = static_cast<int>(layoutOf(position.line).lineAt(row).cursorToX(position.column));
    for (; rows < 0; ++rows) {
        if (row > 0) {
            --row;
        } else if (position.line > 0) {
            --position.line;
            row = layoutOf(position.line).lineCount() - 1;
        }
    }
    for (; rows > 0; --rows) {
        if (row + 1 < layoutOf(position.line).lineCount()) {
            ++row;
        } else if (position.line + 1 < m_text.lineCount()) {
            ++position.line;
            row = 0;
        }
    }
    position.column = layoutOf(position.line).lineAt(row).xToCursor(m_preferredX);
    const int preferred = m_preferredX;
    setCursorPosition(position, keepAnchor);
    m_preferredX = preferred;
}

bool ListingView::event(QEvent* event) {
    // Keys the box uses itself win over the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste) ||
            key->matches(QKeySequence::Undo) || isRedo(key) || key->matches(QKeySequence::SelectAll)) {
            // Qt asks with this event before it tries shortcuts; accepting it makes the key arrive
            // in keyPressEvent() as an ordinary press.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ListingView::keyPressEvent(QKeyEvent* event) {
    const bool word = event->modifiers().testFlag(Qt::ControlModifier);
    // One row less than fits, so a page move keeps a row of the old view: 600 pixels at a spacing
    // of 15 give 39.
    const int page = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()) - 1);

    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::Cut)) return cut();
    if (event->matches(QKeySequence::Paste)) return paste();
    if (event->matches(QKeySequence::Undo)) return undo();
    if (isRedo(event)) return redo();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();

    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    switch (event->key()) {
        case Qt::Key_Left:
            m_preferredX = -1;
            // Without Shift, a selection collapses to its near edge instead of moving a step from
            // the cursor.
            return setCursorPosition(
                !shift && hasSelection() ? std::min(m_anchor, m_cursor) : previousPosition(m_cursor, word), shift);
        case Qt::Key_Right:
            m_preferredX = -1;
            return setCursorPosition(
                !shift && hasSelection() ? std::max(m_anchor, m_cursor) : nextPosition(m_cursor, word), shift);
        case Qt::Key_Up:
            return moveVertically(-1, shift);
        case Qt::Key_Down:
            return moveVertically(1, shift);
        case Qt::Key_PageUp:
            return moveVertically(-page, shift);
        case Qt::Key_PageDown:
            return moveVertically(page, shift);
        case Qt::Key_Home:
        case Qt::Key_End: {
            m_preferredX = -1;
            const bool home = event->key() == Qt::Key_Home;
            if (word) return setCursorPosition(home ? TextPos{} : m_text.end(), shift);
            const QTextLine row = layoutOf(m_cursor.line).lineAt(rowOf(m_cursor));
            int column = row.textStart();
            if (!home) {
                column = row.textStart() + row.textLength();
                // At a wrap the end of a row is before the blank it wrapped at.
                const QString text = m_text.line(m_cursor.line);
                // The end of a wrapped row is also the first column of the next, where the cursor
                // would jump down. For "abcd efgh" wrapped after the blank, row 0 ends at 5, and
                // stepping back to 4 keeps the cursor on it. The last row ends at the text's size
                // and keeps its trailing blanks.
                if (column < text.size() && column > row.textStart() && text.at(column - 1).isSpace()) --column;
            }
            return setCursorPosition({m_cursor.line, column}, shift);
        }
        case Qt::Key_Backspace:
            // Selects what is to be deleted. At the start of the text the anchor stays on the
            // cursor, and edit() returns without doing anything.
            if (!hasSelection()) m_anchor = previousPosition(m_cursor, word);
            return edit(QString());
        case Qt::Key_Delete:
            if (shift && !word) return cut();
            if (!hasSelection()) m_anchor = nextPosition(m_cursor, word);
            return edit(QString());
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return edit(QStringLiteral("\n"));
        case Qt::Key_Insert:
            if (shift) return paste();
            if (word) return copy();
            break;
        default:
            break;
    }
    const QString text = event->text();
    // Control characters such as Tab and Escape are not printable and go on to the base class.
    // Halves of a surrogate pair are let through by name, since a character beyond 16 bits comes
    // as two of them and neither counts as printable alone.
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); })) {
        return edit(text);
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void ListingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    m_preferredX = -1;
    m_selecting = true;
    setCursorPosition(hitTest(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void ListingView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    // Dragging past the edge scrolls the text along.
    if (point.y() < 0) scrollRows(-1);
    // Scrolling goes by mouse moves, not by a timer, so holding the mouse still outside the box
    // does not scroll on.
    if (point.y() > viewport()->height()) scrollRows(1);
    setCursorPosition(hitTest(point), true);
}

void ListingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_selecting = false;
}

// Selects the run of letters and digits around the point, so other signs split it: a click in the
// "25" of "0.25" takes only "25". m_selecting stays false here, so moving on with the button held
// does not change the selection.
void ListingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const TextPos at = hitTest(event->position().toPoint());
    QTextLayout& layout = layoutOf(at.line);
    const QString text = m_text.line(at.line);
    int begin = at.column;
    int end = at.column;
    while (begin > 0 && text.at(begin - 1).isLetterOrNumber()) --begin;
    while (end < text.size() && text.at(end).isLetterOrNumber()) ++end;
    // With no letter or digit on either side the next character is taken instead, as "=" in "a =
    // b" at column 2. At the end of the line nothing is selected.
    if (begin == end) end = layout.nextCursorPosition(end);
    m_anchor = {at.line, begin};
    setCursorPosition({at.line, end}, true);
}

void ListingView::wheelEvent(QWheelEvent* event) {
    // Three rows per notch, the smaller steps of fine wheels added up.
    m_wheelRest += event->angleDelta().y() * QApplication::wheelScrollLines();
    // A notch is 120, so at three lines it adds 360 and gives 3 rows. Steps of 30 add 90 each: the
    // first gives no row, the second makes 180, one row with 60 left over. Division rounds toward
    // zero, so the rest keeps its sign and both directions behave alike.
    const int rows = m_wheelRest / 120;
    m_wheelRest -= rows * 120;
    scrollRows(-rows);
    event->accept();
}

void ListingView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void ListingView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The cursor is drawn only with focus, so the timer has nothing to blink; the repaint also
    // gives the selection its inactive colours.
    m_blink.stop();
    viewport()->update();
}

void ListingView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    forgetLayouts();
    // Another width wraps lines differently, so the old row number may not exist any more. The top
    // line stays, and the view starts at its first row.
    m_topRow = 0;
    syncScrollBar();
}

void ListingView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayouts();
        m_topRow = 0;
        viewport()->update();
    }
}

void ListingView::contextMenuEvent(QContextMenuEvent* event) {
    // Shown and gone on its own: the window's event loop goes on meanwhile.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Entries are enabled by the state at opening, which may change while the menu is up; the edit
    // and clipboard actions check again when chosen.
    menu->addAction(QStringLiteral("Отменить"), this, &ListingView::undo)->setEnabled(!m_undo.empty());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Вырезать"), this, &ListingView::cut)->setEnabled(hasSelection());
    menu->addAction(QStringLiteral("Копировать"), this, &ListingView::copy)->setEnabled(hasSelection());
    menu->addAction(QStringLiteral("Вставить"), this, &ListingView::paste)
        ->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu->addAction(QStringLiteral("Удалить"), this, &ListingView::deleteSelection)->setEnabled(hasSelection());
    menu->addSeparator();
    menu->addAction(QStringLiteral("Выделить все"), this, &ListingView::selectAll);
    menu->popup(event->globalPos());
}

void ListingView::inputMethodEvent(QInputMethodEvent* event) {
    // Only finished text is put in; text still being composed is not shown in the box.
    if (!event->commitString().isEmpty()) edit(event->commitString());
    event->accept();
}

QVariant ListingView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImCursorRectangle:
            return cursorRect();
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return m_cursor.column;
        case Qt::ImAnchorPosition:
            // Columns are given within the cursor's line, the surrounding text reported below. An
            // anchor in another line has no column there, so the cursor's own is given.
            return m_anchor.line == m_cursor.line ? m_anchor.column : m_cursor.column;
        case Qt::ImSurroundingText:
            return m_text.line(m_cursor.line);
        case Qt::ImCurrentSelection:
            return selectedText();
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}

}  // namespace mesharo
