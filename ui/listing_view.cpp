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
#include <cstring>
#include <limits>

// ------------------------------------------------------------------ the text

// One appended listing: its bytes and where each of its lines starts, or a
// model's listing, whose lines are formatted when they are asked for.
struct TListingText::Block {
    std::string bytes;
    std::vector<uint32_t> starts;
    std::shared_ptr<const mesharo::ModelListing> model;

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

QString fromBytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Every kind of line end as "\n".
QString unifyLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TListingText::Piece heldLines(std::vector<QString> lines) {
    TListingText::Piece piece;
    piece.lines = std::move(lines);
    return piece;
}

}  // namespace

QString TListingText::Block::line(std::size_t index) const {
    return model ? model->line(index) : fromBytes(bytesOf(index));
}

namespace mesharo {

QString ModelListing::line(std::size_t index) const {
    char text[kListingLineMaxLength];
    return fromBytes(std::string_view(text, static_cast<std::size_t>(m_lines.line(index, text) - text)));
}

int ModelListing::lineLength(std::size_t index) const {
    char text[kListingLineMaxLength];
    return static_cast<int>(m_lines.line(index, text) - text);
}

void ModelListing::keep(TModel&& model) {
    m_kept = std::make_unique<TModel>(std::move(model));
    m_lines.rebind(*m_kept);
}

}  // namespace mesharo

TListingText::TListingText() {
    m_pieces.push_back(heldLines({QString()}));
    rebuild();
}

void TListingText::rebuild() {
    // Pieces held as strings that meet are joined, so that many small edits
    // do not leave many small pieces.
    std::vector<Piece> joined;
    joined.reserve(m_pieces.size());
    for (Piece& piece : m_pieces) {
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
        m_starts[i] = line;
        line += m_pieces[i].size();
    }
    m_lineCount = line;
}

std::size_t TListingText::pieceAt(std::size_t line) const {
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), line);
    return static_cast<std::size_t>(it - m_starts.begin()) - 1;
}

QString TListingText::line(std::size_t index) const {
    const std::size_t p = pieceAt(index);
    const Piece& piece = m_pieces[p];
    const std::size_t offset = index - m_starts[p];
    if (piece.block) return piece.block->line(piece.first + offset);
    return piece.lines[offset];
}

int TListingText::lineLength(std::size_t index) const {
    const std::size_t p = pieceAt(index);
    const Piece& piece = m_pieces[p];
    const std::size_t offset = index - m_starts[p];
    if (piece.block) return piece.block->length(piece.first + offset);
    return static_cast<int>(piece.lines[offset].size());
}

TTextPos TListingText::end() const { return {m_lineCount - 1, lineLength(m_lineCount - 1)}; }

// Makes `line` the first line of a piece and returns that piece's index
// (m_pieces.size() for the end of the text).
std::size_t TListingText::splitAt(std::size_t line) {
    if (line >= m_lineCount) return m_pieces.size();
    const std::size_t p = pieceAt(line);
    const std::size_t offset = line - m_starts[p];
    if (offset == 0) return p;
    Piece& piece = m_pieces[p];
    Piece tail;
    if (piece.block) {
        tail.block = piece.block;
        tail.first = piece.first + offset;
        tail.count = piece.count - offset;
        piece.count = offset;
    } else {
        tail.lines.assign(std::make_move_iterator(piece.lines.begin() + static_cast<std::ptrdiff_t>(offset)),
                          std::make_move_iterator(piece.lines.end()));
        piece.lines.resize(offset);
    }
    m_pieces.insert(m_pieces.begin() + static_cast<std::ptrdiff_t>(p) + 1, std::move(tail));
    m_starts.insert(m_starts.begin() + static_cast<std::ptrdiff_t>(p) + 1, line);
    return p + 1;
}

// Puts `pieces` in place of lines [first, first + count) and returns the
// pieces that held those lines.
std::vector<TListingText::Piece> TListingText::swapLines(std::size_t first, std::size_t count,
                                                         std::vector<Piece> pieces) {
    const std::size_t begin = splitAt(first);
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

TTextPos TListingText::replace(TTextPos from, TTextPos to, const QString& text) {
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

void TListingText::revert(Change& change) {
    std::size_t count = 0;
    for (const Piece& piece : change.lines) count += piece.size();
    change.lines = swapLines(change.first, change.count, std::move(change.lines));
    change.count = count;
}

QString TListingText::text(TTextPos from, TTextPos to) const {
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

TListingText::Prepared TListingText::prepareListing(std::string&& listing) {
    Prepared blocks;
    // Line offsets are 32 bits: a listing beyond 4 GiB is kept in parts.
    constexpr std::size_t kMaxBlock = std::numeric_limits<uint32_t>::max();
    while (listing.size() > kMaxBlock) {
        std::size_t cut = listing.rfind('\n', kMaxBlock - 1) + 1;
        if (cut == 0) cut = kMaxBlock;
        blocks.push_back(makeBlock(listing.substr(0, cut)));
        listing.erase(0, cut);
    }
    if (!listing.empty()) blocks.push_back(makeBlock(std::move(listing)));
    return blocks;
}

TListingText::Prepared TListingText::prepareListing(std::shared_ptr<const mesharo::ModelListing> listing) {
    if (!listing || listing->lineCount() == 0) return {};
    auto block = std::make_shared<Block>();
    block->model = std::move(listing);
    return {std::move(block)};
}

std::shared_ptr<const TListingText::Block> TListingText::makeBlock(std::string&& bytes) {
    auto block = std::make_shared<Block>();
    block->bytes = std::move(bytes);
    const char* const data = block->bytes.data();
    const char* const end = data + block->bytes.size();
    // Listing lines are some 50 bytes long.
    block->starts.reserve(block->bytes.size() / 40 + 1);
    block->starts.push_back(0);
    for (const char* p = data; p < end;) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (p == nullptr || ++p == end) break;
        block->starts.push_back(static_cast<uint32_t>(p - data));
    }
    return block;
}

void TListingText::appendListing(Prepared listing) {
    if (listing.empty()) return;
    // The listing's first line goes on the last line when that is empty.
    if (lineLength(m_lineCount - 1) == 0) {
        const std::size_t last = splitAt(m_lineCount - 1);
        m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(last), m_pieces.end());
    }
    for (std::shared_ptr<const Block>& block : listing) {
        Piece piece;
        piece.count = block->lines();
        piece.block = std::move(block);
        m_pieces.push_back(std::move(piece));
    }
    if (m_pieces.back().block->endsWithLineEnd()) m_pieces.push_back(heldLines({QString()}));
    rebuild();
}

// ------------------------------------------------------------------ the view

namespace {

constexpr int kMargin = 3;
constexpr int kUndoLimit = 1000;

// The desktop's redo key, and Ctrl+Y, which users of other systems expect.
bool isRedo(const QKeyEvent* key) {
    return key->matches(QKeySequence::Redo) || (key->key() == Qt::Key_Y && key->modifiers() == Qt::ControlModifier);
}

}  // namespace

TListingView::TListingView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lines wrap, so there is nothing to scroll sideways; the bar is there
    // all the same, as on the box the program always had.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setRange(0, 0);
    verticalScrollBar()->setSingleStep(1);
    m_blink.setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_cursorShown = !m_cursorShown;
        viewport()->update(cursorRect().adjusted(-2, -2, 2, 2));
    });
    syncScrollBar();
}

TListingView::~TListingView() = default;

void TListingView::appendListing(TListingText::Prepared listing) {
    m_text.appendListing(std::move(listing));
    m_undo.clear();
    m_redo.clear();
    // The cursor stays where it was; a cursor on the trailing empty line that
    // the listing took over moves to the listing's end.
    if (m_cursor.line >= m_text.lineCount() || m_cursor.column > m_text.lineLength(m_cursor.line))
        m_cursor = m_text.end();
    if (m_anchor.line >= m_text.lineCount() || m_anchor.column > m_text.lineLength(m_anchor.line)) m_anchor = m_cursor;
    afterEdit();
}

void TListingView::setPlainText(const QString& text) {
    m_text = TListingText();
    m_text.replace({}, {}, text);
    m_text.takeLastChange();
    m_undo.clear();
    m_redo.clear();
    m_cursor = m_anchor = {};
    m_topLine = 0;
    m_topRow = 0;
    afterEdit();
}

void TListingView::afterEdit() {
    forgetLayouts();
    if (m_topLine >= m_text.lineCount()) {
        m_topLine = m_text.lineCount() - 1;
        m_topRow = 0;
    }
    syncScrollBar();
    viewport()->update();
    emit textChanged();
}

int TListingView::wrapWidth() const { return std::max(1, viewport()->width() - 2 * kMargin); }

void TListingView::forgetLayouts() { m_layouts.clear(); }

QTextLayout& TListingView::layoutOf(std::size_t line) const {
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
        row.setLineWidth(wrapWidth());
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout->endLayout();
    return *m_layouts.emplace(line, std::move(layout)).first->second;
}

int TListingView::rowOf(TTextPos position) const {
    QTextLayout& layout = layoutOf(position.line);
    const QTextLine row = layout.lineForTextPosition(position.column);
    return row.isValid() ? row.lineNumber() : std::max(0, layout.lineCount() - 1);
}

// The y of a row, relative to the top of the box (may be negative or beyond
// the box). Only called for rows near the screen.
int TListingView::rowTop(std::size_t line, int row) const {
    qreal y = -layoutOf(m_topLine).lineAt(m_topRow).y();
    if (line >= m_topLine) {
        for (std::size_t i = m_topLine; i < line; ++i) y += layoutOf(i).boundingRect().height();
    } else {
        for (std::size_t i = line; i < m_topLine; ++i) y -= layoutOf(i).boundingRect().height();
    }
    return static_cast<int>(y + layoutOf(line).lineAt(row).y());
}

void TListingView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int height = viewport()->height();
    const TTextPos start = std::min(m_anchor, m_cursor);
    const TTextPos stop = std::max(m_anchor, m_cursor);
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

QRect TListingView::cursorRect() const {
    QTextLayout& layout = layoutOf(m_cursor.line);
    const QTextLine row = layout.lineForTextPosition(m_cursor.column);
    if (!row.isValid()) return {};
    const int x = kMargin + static_cast<int>(row.cursorToX(m_cursor.column));
    const int top = rowTop(m_cursor.line, row.lineNumber());
    return QRect(x, top, 1, static_cast<int>(row.height()));
}

TTextPos TListingView::hitTest(QPoint point) const {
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

void TListingView::syncScrollBar() {
    m_settingBar = true;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, static_cast<int>(std::min<std::size_t>(m_text.lineCount() - 1, std::numeric_limits<int>::max())));
    const int rows = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
    bar->setPageStep(std::max(1, rows / 2));
    bar->setValue(static_cast<int>(m_topLine));
    m_settingBar = false;
}

void TListingView::scrollContentsBy(int, int) {
    if (m_settingBar) return;
    // The bar was moved by the user: its position is the top line.
    m_topLine = static_cast<std::size_t>(verticalScrollBar()->value());
    m_topRow = 0;
    viewport()->update();
}

void TListingView::scrollRows(int rows) {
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

void TListingView::ensureCursorVisible() {
    const int row = rowOf(m_cursor);
    if (m_cursor.line < m_topLine || (m_cursor.line == m_topLine && row < m_topRow)) {
        m_topLine = m_cursor.line;
        m_topRow = row;
    } else {
        const QTextLine line = layoutOf(m_cursor.line).lineAt(row);
        // Far below the box: start from the cursor's row and count back.
        if (m_cursor.line > m_topLine + static_cast<std::size_t>(viewport()->height())) {
            m_topLine = m_cursor.line;
            m_topRow = row;
        }
        const int bottom = rowTop(m_cursor.line, row) + static_cast<int>(line.height());
        const int spacing = std::max(1, fontMetrics().lineSpacing());
        if (bottom > viewport()->height()) {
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

void TListingView::setCursorPosition(TTextPos position, bool keepAnchor) {
    position.line = std::min(position.line, m_text.lineCount() - 1);
    position.column = std::clamp(position.column, 0, m_text.lineLength(position.line));
    m_cursor = position;
    if (!keepAnchor) m_anchor = position;
    restartBlink();
    ensureCursorVisible();
}

QString TListingView::selectedText() const { return m_text.text(m_anchor, m_cursor); }

void TListingView::restartBlink() {
    m_cursorShown = true;
    if (hasFocus()) m_blink.start();
    viewport()->update();
}

void TListingView::edit(const QString& text) {
    if (text.isEmpty() && !hasSelection()) return;
    const TTextPos after = m_text.replace(m_anchor, m_cursor, text);
    m_undo.push_back(m_text.takeLastChange());
    if (m_undo.size() > kUndoLimit) m_undo.erase(m_undo.begin());
    m_redo.clear();
    m_cursor = m_anchor = after;
    m_preferredX = -1;
    afterEdit();
    restartBlink();
    ensureCursorVisible();
}

void TListingView::deleteSelection() {
    if (hasSelection()) edit(QString());
}

void TListingView::undo() {
    if (m_undo.empty()) return;
    auto change = std::move(m_undo.back());
    m_undo.pop_back();
    m_text.revert(*change);
    m_cursor = m_anchor = {change->first, 0};
    m_redo.push_back(std::move(change));
    afterEdit();
    setCursorPosition(m_cursor);
}

void TListingView::redo() {
    if (m_redo.empty()) return;
    auto change = std::move(m_redo.back());
    m_redo.pop_back();
    m_text.revert(*change);
    m_cursor = m_anchor = {change->first, 0};
    m_undo.push_back(std::move(change));
    afterEdit();
    setCursorPosition(m_cursor);
}

void TListingView::selectAll() {
    m_anchor = {};
    m_cursor = m_text.end();
    viewport()->update();
}

void TListingView::copy() {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void TListingView::cut() {
    copy();
    deleteSelection();
}

void TListingView::paste() {
    const QString text = QApplication::clipboard()->text();
    if (!text.isEmpty()) edit(text);
}

TTextPos TListingView::nextPosition(TTextPos position, bool word) const {
    if (position.column >= m_text.lineLength(position.line)) {
        if (position.line + 1 < m_text.lineCount()) return {position.line + 1, 0};
        return position;
    }
    QTextLayout& layout = layoutOf(position.line);
    return {position.line,
            layout.nextCursorPosition(position.column, word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters)};
}

TTextPos TListingView::previousPosition(TTextPos position, bool word) const {
    if (position.column == 0) {
        if (position.line > 0) return {position.line - 1, m_text.lineLength(position.line - 1)};
        return position;
    }
    QTextLayout& layout = layoutOf(position.line);
    return {position.line, layout.previousCursorPosition(position.column,
                                                         word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters)};
}

void TListingView::moveVertically(int rows, bool keepAnchor) {
    TTextPos position = m_cursor;
    int row = rowOf(position);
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

bool TListingView::event(QEvent* event) {
    // Keys the box uses itself win over the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste) ||
            key->matches(QKeySequence::Undo) || isRedo(key) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TListingView::keyPressEvent(QKeyEvent* event) {
    const bool word = event->modifiers().testFlag(Qt::ControlModifier);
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
            if (word) return setCursorPosition(home ? TTextPos{} : m_text.end(), shift);
            const QTextLine row = layoutOf(m_cursor.line).lineAt(rowOf(m_cursor));
            int column = row.textStart();
            if (!home) {
                column = row.textStart() + row.textLength();
                // At a wrap the end of a row is before the blank it wrapped at.
                const QString text = m_text.line(m_cursor.line);
                if (column < text.size() && column > row.textStart() && text.at(column - 1).isSpace()) --column;
            }
            return setCursorPosition({m_cursor.line, column}, shift);
        }
        case Qt::Key_Backspace:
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
    if (!text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); })) {
        return edit(text);
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void TListingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    m_preferredX = -1;
    m_selecting = true;
    setCursorPosition(hitTest(event->position().toPoint()), event->modifiers().testFlag(Qt::ShiftModifier));
}

void TListingView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint point = event->position().toPoint();
    // Dragging past the edge scrolls the text along.
    if (point.y() < 0) scrollRows(-1);
    if (point.y() > viewport()->height()) scrollRows(1);
    setCursorPosition(hitTest(point), true);
}

void TListingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_selecting = false;
}

void TListingView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const TTextPos at = hitTest(event->position().toPoint());
    QTextLayout& layout = layoutOf(at.line);
    const QString text = m_text.line(at.line);
    int begin = at.column;
    int end = at.column;
    while (begin > 0 && text.at(begin - 1).isLetterOrNumber()) --begin;
    while (end < text.size() && text.at(end).isLetterOrNumber()) ++end;
    if (begin == end) end = layout.nextCursorPosition(end);
    m_anchor = {at.line, begin};
    setCursorPosition({at.line, end}, true);
}

void TListingView::wheelEvent(QWheelEvent* event) {
    // Three rows per notch, the smaller steps of fine wheels added up.
    m_wheelRest += event->angleDelta().y() * QApplication::wheelScrollLines();
    const int rows = m_wheelRest / 120;
    m_wheelRest -= rows * 120;
    scrollRows(-rows);
    event->accept();
}

void TListingView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void TListingView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update();
}

void TListingView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    forgetLayouts();
    m_topRow = 0;
    syncScrollBar();
}

void TListingView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetLayouts();
        m_topRow = 0;
        viewport()->update();
    }
}

void TListingView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Отменить"), this, &TListingView::undo)->setEnabled(!m_undo.empty());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Вырезать"), this, &TListingView::cut)->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Копировать"), this, &TListingView::copy)->setEnabled(hasSelection());
    menu.addAction(QStringLiteral("Вставить"), this, &TListingView::paste)
        ->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.addAction(QStringLiteral("Удалить"), this, &TListingView::deleteSelection)->setEnabled(hasSelection());
    menu.addSeparator();
    menu.addAction(QStringLiteral("Выделить все"), this, &TListingView::selectAll);
    menu.exec(event->globalPos());
}

void TListingView::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty()) edit(event->commitString());
    event->accept();
}

QVariant TListingView::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImCursorRectangle:
            return cursorRect();
        case Qt::ImFont:
            return font();
        case Qt::ImCursorPosition:
            return m_cursor.column;
        case Qt::ImAnchorPosition:
            return m_anchor.line == m_cursor.line ? m_anchor.column : m_cursor.column;
        case Qt::ImSurroundingText:
            return m_text.line(m_cursor.line);
        case Qt::ImCurrentSelection:
            return selectedText();
        default:
            return QAbstractScrollArea::inputMethodQuery(query);
    }
}
