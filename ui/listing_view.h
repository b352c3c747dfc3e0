#pragma once
// The listing box of the main window: an editable multi-line text box that
// takes listings of millions of lines at once. A general text widget lays out
// every line it holds (a 4-million-line listing takes it half a minute and
// gigabytes); this one holds its text in a ListingText (ui/listing_text),
// which keeps each appended listing as the bytes it came in, and lays out
// only the lines on the screen.
//
// It behaves as the program's text box always did: the user can type, select,
// cut, copy, paste and undo anywhere, also inside a listing; each listing
// starts on a line of its own after whatever the box holds; long lines wrap at
// the box's width; Tab moves to the next control.

#include <QAbstractScrollArea>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/listing_text.h"

class QMenu;
class QTextLayout;

namespace mesharo {

class ListingView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit ListingView(QWidget* parent = nullptr);
    ~ListingView() override;

    // Appends a listing (see ListingText::appendListing). Not an edit of the
    // user's: it cannot be undone, and it clears what could be.
    void appendListing(ListingText::Prepared listing);
    void appendListing(std::string&& listing) { appendListing(ListingText::prepareListing(std::move(listing))); }
    void appendListing(std::shared_ptr<const ModelListing> listing) {
        appendListing(ListingText::prepareListing(std::move(listing)));
    }

    QString toPlainText() const { return m_text.toPlainText(); }
    void setPlainText(const QString& text);
    const ListingText& document() const { return m_text; }

    bool isReadOnly() const { return false; }
    TextPos cursorPosition() const { return m_cursor; }
    void setCursorPosition(TextPos position, bool keepAnchor = false);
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
    int rowOf(TextPos position) const;
    int rowTop(std::size_t line, int row) const;
    TextPos hitTest(QPoint point) const;
    QRect cursorRect() const;
    void scrollRows(int rows);
    void ensureCursorVisible();
    void syncScrollBar();
    void edit(const QString& text);
    void deleteSelection();
    void moveVertically(int rows, bool keepAnchor);
    TextPos nextPosition(TextPos position, bool word) const;
    TextPos previousPosition(TextPos position, bool word) const;
    void restartBlink();
    void afterEdit();

    ListingText m_text;
    TextPos m_cursor;
    TextPos m_anchor;
    int m_preferredX = -1;      // the column's x kept while moving up and down
    std::size_t m_topLine = 0;  // the line at the top of the box
    int m_topRow = 0;           // its wrapped row at the top
    bool m_settingBar = false;
    int m_wheelRest = 0;
    bool m_cursorShown = true;
    bool m_selecting = false;
    QTimer m_blink;
    std::vector<std::unique_ptr<ListingText::Change>> m_undo;
    std::vector<std::unique_ptr<ListingText::Change>> m_redo;
    mutable std::unordered_map<std::size_t, std::unique_ptr<QTextLayout>> m_layouts;
};

}  // namespace mesharo
