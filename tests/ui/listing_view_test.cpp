// The listing box: the keys and mouse of an ordinary text box over listings
// of any size (its text on its own: listing_text_test).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <string>

#include "ui/listing_view.h"

namespace {

using mesharo::ListingView;
using mesharo::TextPos;

class ListingViewTest : public ::testing::Test {
protected:
    // 185 by 369 is the size the main window gives its listing box, and narrow enough for a
    // glVertex3f line with long numbers to wrap, which the wrapping test relies on.
    void SetUp() override {
        view.resize(185, 369);
        view.show();
        view.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    ListingView view;
};

TEST_F(ListingViewTest, TypingEditingAndUndoWorkInsideAListing) {
    view.appendListing(std::string("glNormal3f(0.000000000,0.000000000,1.000000000);\nglVertex3f (1,2,3);\n"));
    view.setCursorPosition({1, 0});
    QTest::keyClicks(&view, "// ");
    EXPECT_EQ(view.document().line(1), QStringLiteral("// glVertex3f (1,2,3);"));
    QTest::keyClick(&view, Qt::Key_End);
    QTest::keyClick(&view, Qt::Key_Backspace);
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "ok");
    EXPECT_EQ(view.document().line(1), QStringLiteral("// glVertex3f (1,2,3)"));
    EXPECT_EQ(view.document().line(2), QStringLiteral("ok"));
    QTest::keyClick(&view, Qt::Key_Home);
    QTest::keyClick(&view, Qt::Key_Backspace);  // joins with the line above
    EXPECT_EQ(view.document().line(1), QStringLiteral("// glVertex3f (1,2,3)ok"));
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(view.document().line(2), QStringLiteral("ok"));
    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(view.document().line(1), QStringLiteral("// glVertex3f (1,2,3)ok"));
}

TEST_F(ListingViewTest, SelectionIsCopiedCutAndPastedThroughTheClipboard) {
    view.setPlainText(QStringLiteral("one\ntwo\nthree"));
    view.setCursorPosition({0, 1});
    // Shift+Down keeps column 1: the selection runs from after "o" to after "t", four characters
    // with the line break. Cutting it joins "o" and "wo" into "owo", and pasting behind "three"
    // gives "threene" and a last line "t".
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.selectedText(), QStringLiteral("ne\nt"));
    QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ne\nt"));
    QTest::keyClick(&view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("owo\nthree"));
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(view.toPlainText(), QStringLiteral("owo\nthreene\nt"));
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.selectedText(), view.toPlainText());
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.toPlainText(), QString());
}

// The right button's menu offers what the selection allows and acts on it;
// it shows without holding up the program.
TEST_F(ListingViewTest, TheContextMenuOffersWhatTheSelectionAllowsAndActs) {
    QApplication::clipboard()->clear();  // nothing to paste
    view.setPlainText(QStringLiteral("one\ntwo"));
    view.setCursorPosition({0, 0});
    // The second argument keeps the start of the selection at column 0, so "one" is selected
    // without its line break, and deleting it leaves an empty first line.
    view.setCursorPosition({0, 3}, true);
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(10, 10), view.viewport()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view.viewport(), &click);
    QMenu* menu = view.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList enabled;
    // The whole list is compared, so an entry enabled beyond these four, such as pasting from the
    // empty clipboard, fails the test, and so does another order.
    for (QAction* action : menu->actions())
        if (!action->isSeparator() && action->isEnabled()) enabled << action->text();
    EXPECT_EQ(enabled, (QStringList{QStringLiteral("Вырезать"), QStringLiteral("Копировать"), QStringLiteral("Удалить"),
                                    QStringLiteral("Выделить все")}))
        << enabled.join(QLatin1Char(',')).toStdString();
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Удалить")) action->trigger();
    menu->close();
    EXPECT_EQ(view.toPlainText(), QStringLiteral("\ntwo"));
}

TEST_F(ListingViewTest, LongLinesWrapAndOnlyTheScreenfulIsLaidOut) {
    std::string listing;
    // Each line ends in a newline, so 200000 of them make a document of 200001 lines with the last
    // one empty. The bar counts document lines and not wrapped rows: its maximum is the index of
    // the last line, and its value is the line at the top.
    for (int i = 0; i < 200000; ++i)
        listing += "glVertex3f (" + std::to_string(i) + ".000000000,-1234.500000000,0.000000000);\n";
    view.appendListing(std::move(listing));
    EXPECT_EQ(view.document().lineCount(), 200001u);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 200000);
    // A line of the listing is wider than the box: moving down from its
    // start stays in the same line, one wrapped row lower.
    view.setCursorPosition({0, 0});
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(view.cursorPosition().line, 0u);
    EXPECT_GT(view.cursorPosition().column, 0);
    // Jumping to the end shows the last lines.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view.cursorPosition(), (TextPos{200000, 0}));
    EXPECT_GT(view.topLine(), 199980u);
    // Dragging the bar to the middle shows the middle.
    view.verticalScrollBar()->setValue(100000);
    EXPECT_EQ(view.topLine(), 100000u);
    EXPECT_EQ(view.topRow(), 0);
}

TEST_F(ListingViewTest, AClickPutsTheCursorAndAShiftClickSelects) {
    view.setPlainText(QStringLiteral("abc\ndef"));
    const int row = view.fontMetrics().lineSpacing();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, row + row / 2));
    EXPECT_EQ(view.cursorPosition(), (TextPos{1, 0}));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(150, row / 2));
    EXPECT_EQ(view.selectedText(), QStringLiteral("\n"));
}

TEST_F(ListingViewTest, TabMovesOnInsteadOfTyping) {
    // The window's own focusWidget() is asked below, since the application's one needs an active
    // window.
    QWidget window;
    auto* first = new ListingView(&window);
    auto* second = new ListingView(&window);
    window.show();
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), second);
    EXPECT_EQ(first->toPlainText(), QString());
}

}  // namespace
