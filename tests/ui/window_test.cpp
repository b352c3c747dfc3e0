// The main window driven as a user drives it: clicks on the tool bar, typing
// in the name box, the turning bars, the wheel, dropped files. The file
// dialogs and the error box are replaced by stand-ins that answer at once.
#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/detail.h"
#include "support/comma_locale.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "ui/error_box.h"
#include "ui/file_chooser.h"
#include "ui/listing_view.h"
#include "ui/main_window.h"
#include "view/SimpleWindow.h"
#include "view/view_geometry.h"
#include "vrml97/normalize.h"
#include "window_test_support.h"

namespace {

using mesharo::test::ReadFile;
using mesharo::test::ScratchFolder;

// Answers the Open and Save dialogs from queues; an empty queue is Cancel.
class FakeChooser : public window_test::AnsweringChooser {
public:
    // Answers are taken from the front, so a test queues them in the order in which the dialogs
    // will ask.
    std::deque<QString> opens;
    std::deque<QString> saves;
    // The counters go up on a cancelled question too, so a test can tell "asked and cancelled"
    // from "not asked", as the drop tests do when they expect 0 calls.
    int openCalls = 0;
    int saveCalls = 0;

    std::optional<QString> openPath() override {
        ++openCalls;
        return take(opens);
    }
    std::optional<QString> savePath() override {
        ++saveCalls;
        return take(saves);
    }

private:
    // Takes the next answer out of the queue. The path is copied before pop_front(), which
    // destroys the element that front() refers to.
    static std::optional<QString> take(std::deque<QString>& queue) {
        if (queue.empty()) return std::nullopt;
        QString path = queue.front();
        queue.pop_front();
        return path;
    }
};

using mesharo::MakeErrorBox;
using mesharo::MakeOpenDialog;
using mesharo::MakePictureDialog;
using mesharo::MakeSaveDialog;
using mesharo::TForm1;
using mesharo::TViewState;
using window_test::fixture;
using window_test::RecordingReporter;
using window_test::ShownError;
using window_test::ShownWindow;

// Splits the listing box's text into lines. A listing ends in a newline, so split() gives one
// empty piece too many: 14 lines make 15 pieces. That one is dropped, and an empty box gives an
// empty list rather than a list with one empty line. Further empty lines at the end would be kept
// and counted.
QStringList memoLines(const TForm1& form) {
    QStringList lines = form.memoText().split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
}

// Pixels of the picture that are not the view's grey background (0.7).
int partPixels(const QImage& picture) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // 0.7 of 255 is 178.5, which may be stored as 178 or 179, so a difference of 1 still
            // counts as background. One channel further off is enough to make the pixel a part's.
            const QRgb c = picture.pixel(x, y);
            if (std::abs(qRed(c) - 179) > 1 || std::abs(qGreen(c) - 179) > 1 || std::abs(qBlue(c) - 179) > 1) ++count;
        }
    return count;
}

// Asks the bar's style where one of its pieces (an arrow, the trough before or after the handle)
// lies, in the bar's own coordinates, which are the ones QTest::mouseClick takes. Tests can so
// click a piece without knowing the style's measures.
QRect barPart(QScrollBar* bar, QStyle::SubControl part) {
    QStyleOptionSlider option;
    // initFrom() fills in just what widgets have in common, such as the rectangle and the palette.
    // Range, value and steps must be copied by hand, because the style works out the handle, and
    // with it the trough on both sides, from them.
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Types text key by key, as a keyboard with the letters of any script would.
void typeText(QWidget* widget, const QString& text) {
    // The character travels as the text of the key event and the key code stays unknown, so
    // Cyrillic letters need no key of their own. A press and a release are sent per character, and
    // the control sees as many separate edits as there are characters.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// A turn of the wheel over `widget`, delivered as the window system delivers
// it: to the native window, from where Qt passes it to the control under the
// mouse and, while none takes it, on to that control's parents.
void sendWheel(QWidget* widget, int delta, QPoint at = QPoint(5, 5), Qt::KeyboardModifiers keys = Qt::NoModifier) {
    // `at` is a point in the widget, but the event goes to the native window, so it is translated
    // to the top-level window and to the screen. The widget must be visible at that point for Qt
    // to find it there, and the window must have been shown, or windowHandle() has nothing to
    // return.
    QWidget* top = widget->window();
    const QPoint in_window = widget->mapTo(top, at);
    // The pixel delta stays empty and the turn goes into the angle delta, where one notch of an
    // ordinary wheel is 120. A positive delta is a turn away from the user, which the tests below
    // expect to lower Zoom.
    QWheelEvent event(QPointF(in_window), QPointF(top->mapToGlobal(in_window)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, keys, Qt::NoScrollPhase, false);
    // Marks the event as one from the window system. Without it Qt would take it for an event the
    // program sent itself.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(top->windowHandle(), &event);
}

// Drives the window through its controls. The helpers queue the dialog's answer first and click
// afterwards, because the chooser answers as soon as it is asked.
class WindowTest : public ShownWindow<FakeChooser> {
protected:
    // Without a path nothing is queued, and the empty queue answers as Cancel. An Open is still at
    // work when the command returns, so settle() comes before a test looks at the result.
    void clickOpen(std::optional<QString> path) {
        if (path) chooser->opens.push_back(*path);
        QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
        settle();
    }
    void clickSave(std::optional<std::string> path) {
        if (path) chooser->saves.push_back(QString::fromStdString(*path));
        QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
        settle();
    }
    // Next needs no settling: the tests read the shown part and the count of drawings straight
    // after the click.
    void clickNext() { QTest::mouseClick(form->ToolButton4, Qt::LeftButton); }
    // The name as the model holds it, in UTF-8. at() throws for a part the model lacks, which
    // fails the test instead of reading beyond the vector.
    const std::string& name(int part) const { return form->model().Details.at(static_cast<size_t>(part)).Name; }
    // Replaces the text of the name box as a user would: select, delete, type. The shown part's
    // name follows along, through the empty name and the half-typed ones. The keys go to the box
    // itself, so no click is needed first.
    void retype(const QString& text) {
        form->Edit1->selectAll();
        QTest::keyClick(form->Edit1, Qt::Key_Delete);
        typeText(form->Edit1, text);
    }
};

// ---------------------------------------------------------------- layout

TEST_F(WindowTest, EveryControlSitsAtItsPlaceInThe607By464ClientArea) {
    struct Place {
        const char* name;
        QRect where;  // in the client area
    };
    // Client-area rectangles at the first size. The view and the listing take most of the room,
    // and the two bars lie along the bottom and the right side of the view.
    const Place places[] = {
        {"ToolBar1", {0, 0, 607, 29}},     {"ToolButton1", {0, 2, 23, 23}},   {"ToolButton3", {23, 2, 23, 23}},
        {"ToolButton4", {46, 2, 23, 23}},  {"ToolButton5", {69, 2, 23, 23}},  {"ToolButton6", {92, 2, 23, 23}},
        {"StatusBar1", {0, 445, 607, 19}}, {"Memo1", {408, 64, 185, 369}},    {"SimpleWindow1", {0, 32, 380, 380}},
        {"Edit1", {408, 32, 185, 21}},     {"ScrollBar1", {0, 416, 385, 16}}, {"ScrollBar2", {384, 32, 16, 385}},
    };
    EXPECT_EQ(form->size(), QSize(607, 464));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mesharo"));
    // On the screen whole, at any scale factor that leaves room for it.
    const QRect room = form->screen()->availableGeometry();
    // On a smaller screen the window cannot be whole, so the position is checked just where 607 by
    // 464 fits.
    if (room.width() >= 607 && room.height() >= 464) {
        EXPECT_TRUE(room.contains(form->geometry())) << room.width();
    }
    for (const Place& place : places) {
        auto* widget = form->findChild<QWidget*>(QLatin1String(place.name));
        ASSERT_NE(widget, nullptr) << place.name;
        EXPECT_TRUE(widget->isVisible()) << place.name;
        // The tool buttons lie inside the tool bar and know their position relative to it, so
        // mapTo() brings each control's corner into the window's coordinates before the
        // comparison.
        EXPECT_EQ(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()), place.where) << place.name;
    }
    // Grown, the view takes the extra width and height, the listing the
    // extra height; the rest moves along. Back at the first size, every
    // control is where it was; smaller than that it does not get.
    form->resize(607 + 300, 464 + 200);
    // The numbers for 300 more in width and 200 more in height: the view goes from 380 by 380 to
    // 680 by 580, the listing keeps its width of 185, moves from x = 408 to 708 and grows from 369
    // to 569. The tool buttons stay at the left, as ToolButton6 shows for them.
    const Place grown[] = {
        {"ToolBar1", {0, 0, 907, 29}},     {"ToolButton6", {92, 2, 23, 23}},     {"StatusBar1", {0, 645, 907, 19}},
        {"Memo1", {708, 64, 185, 569}},    {"SimpleWindow1", {0, 32, 680, 580}}, {"Edit1", {708, 32, 185, 21}},
        {"ScrollBar1", {0, 616, 685, 16}}, {"ScrollBar2", {684, 32, 16, 585}},
    };
    for (const Place& place : grown) {
        auto* widget = form->findChild<QWidget*>(QLatin1String(place.name));
        EXPECT_EQ(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()), place.where) << place.name;
    }
    // The size asked for is below the minimum, so the window stops at 607 by 464. This one step
    // checks both the lower limit and the way back from the grown layout.
    form->resize(300, 200);
    EXPECT_EQ(form->size(), QSize(607, 464));
    for (const Place& place : places) {
        auto* widget = form->findChild<QWidget*>(QLatin1String(place.name));
        EXPECT_EQ(QRect(widget->mapTo(form.get(), QPoint(0, 0)), widget->size()), place.where) << place.name;
    }
    // QWIDGETSIZE_MAX is Qt's value for "no limit": the minimum is set without a maximum.
    EXPECT_EQ(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(WindowTest, TooltipsAreTheListedOnesAndNoOthers) {
    struct Tip {
        const char* name;
        QString tip;
    };
    const Tip tips[] = {
        {"ToolButton1", QStringLiteral("Открыть файл...")},
        {"ToolButton3", QStringLiteral("Сохранить...")},
        {"ToolButton4", QStringLiteral("Следующая деталь")},
        {"ToolButton5", QStringLiteral("Показать всю модель")},
        {"ToolButton6", QStringLiteral("Сохранить изображение…")},
        {"Memo1", QStringLiteral("Кодировка файла *.OGL")},
        {"Edit1", QStringLiteral("Имя текущей детали")},
        {"ScrollBar1", QStringLiteral("Поворот")},
        {"ScrollBar2", QStringLiteral("Поворот")},
        {"SimpleWindow1", QString()},
        {"ToolBar1", QString()},
        {"StatusBar1", QString()},
    };
    // Tooltips are compared to the character: ToolButton6 ends in the single character "…", the
    // first two buttons in three dots. An empty string in the table demands that the control has
    // no tooltip.
    for (const Tip& tip : tips)
        EXPECT_EQ(form->findChild<QWidget*>(QLatin1String(tip.name))->toolTip(), tip.tip) << tip.name;
}

TEST_F(WindowTest, StartsEmptyWithNextDisabledAndTheListingFocused) {
    // The state before a command has run. ShownDetail is -1 and ViewReady is false until an Open
    // gets to its last step, which sets them to 0 and true even when the dialog was cancelled; the
    // tests of Cancel and of failed Opens tell their cases apart by these two values.
    EXPECT_FALSE(form->ToolButton4->isEnabled());
    EXPECT_TRUE(form->ToolButton1->isEnabled());
    EXPECT_TRUE(form->ToolButton3->isEnabled());
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Name0"));
    EXPECT_TRUE(form->statusText().isEmpty());
    EXPECT_TRUE(form->memoText().isEmpty());
    EXPECT_FALSE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->focusWidget(), form->Memo1);
    EXPECT_TRUE(form->chosenPath().isEmpty());
    EXPECT_EQ(form->viewState().Zoom, 200.0);
    EXPECT_EQ(form->viewState().AngleX, 0.0);
    EXPECT_EQ(form->viewState().AngleY, 0.0);
    EXPECT_EQ(form->viewState().ShownDetail, -1);
    EXPECT_FALSE(form->viewState().ViewReady);
    EXPECT_EQ(form->model().DetailCount, 0);
    // The view has no OpenGL context yet; after the first Open, which draws, the test of Open
    // finds one.
    EXPECT_FALSE(form->SimpleWindow1->HasContext());
    // 0 and 360 are both positions of their own, though they turn the model the same way. Both
    // steps are 1, so a click in the trough turns by one degree, as an arrow does.
    for (QScrollBar* bar : {form->ScrollBar1, form->ScrollBar2}) {
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 360);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(bar->singleStep(), 1);
        EXPECT_EQ(bar->pageStep(), 1);
        EXPECT_FALSE(bar->invertedAppearance());  // the vertical bar's 0 is at the top
    }
    EXPECT_EQ(form->ScrollBar1->orientation(), Qt::Horizontal);
    EXPECT_EQ(form->ScrollBar2->orientation(), Qt::Vertical);
}

TEST_F(WindowTest, TabGoesThroughListingNameAndBothBarsAndTheToolBarTakesNoFocus) {
    for (QToolButton* button :
         {form->ToolButton1, form->ToolButton3, form->ToolButton4, form->ToolButton5, form->ToolButton6})
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // The view takes the keyboard from a click only: Tab passes it by.
    EXPECT_EQ(form->SimpleWindow1->focusPolicy(), Qt::ClickFocus);
    // The listing has the focus at the start, so the first Tab leads to the name box. The list
    // ends with the name box a second time to show that the round closes behind the listing.
    const std::vector<QWidget*> order = {form->Edit1, form->ScrollBar1, form->ScrollBar2, form->Memo1, form->Edit1};
    for (QWidget* next : order) {
        // The key goes to the control that has the focus at that moment, so a Tab that went wrong
        // shows up in the following steps as well.
        QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(form->focusWidget(), next) << next->objectName().toStdString();
    }
    // Tab in the listing moves on, it types no tab.
    EXPECT_FALSE(form->memoText().contains(QLatin1Char('\t')));
    // Clicking a tool button leaves the focus where it was.
    clickOpen(std::nullopt);
    // The cancelled Open above disturbed nothing either: the name box has the focus from the last
    // Tab of the loop.
    EXPECT_EQ(form->focusWidget(), form->Edit1);
}

// ---------------------------------------------------------------- Open

TEST_F(WindowTest, OpenReadsListsNamesAndShowsPartZero) {
    const QString path = fixture("one-part.wrl");
    clickOpen(path);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->statusText(), path);
    EXPECT_EQ(form->chosenPath(), path);
    ASSERT_EQ(form->model().DetailCount, 1);
    EXPECT_EQ(name(0), "Name0");
    EXPECT_TRUE(form->ToolButton4->isEnabled());
    EXPECT_EQ(form->viewState().ShownDetail, 0);
    EXPECT_TRUE(form->viewState().ViewReady);
    EXPECT_TRUE(form->SimpleWindow1->HasContext());
    // The whole command makes one drawing. Later tests build on this and count from draws() after
    // an Open.
    EXPECT_EQ(draws(), 1u);
    EXPECT_GT(partPixels(form->SimpleWindow1->grabPicture()), 100);
    EXPECT_TRUE(form->Memo1->isVisible());
    const QStringList lines = memoLines(*form);
    ASSERT_EQ(lines.size(), 6 + 4 * 2);
    EXPECT_EQ(lines[0],
              QStringLiteral("glMaterialfv (GL_FRONT, GL_DIFFUSE, 0.800000000,0.400000000,0.000000000,1.000000000);"));
    // 0.1 has no exact value in single precision; the nearest one shows as 0.100000001 at nine
    // decimals.
    EXPECT_EQ(lines[4], QStringLiteral("glMaterialfv (GL_FRONT, GL_SHININESS, 0.100000001);"));
    EXPECT_EQ(lines[6], QStringLiteral("glNormal3f(0.000000000,0.000000000,1.000000000);"));
    EXPECT_EQ(lines[13], QStringLiteral("glVertex3f (-100.000000000,-100.000000000,0.000000000);"));
    // The start text of Edit1 is part 0's default name; Open leaves it alone.
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Name0"));
}

TEST_F(WindowTest, ListingFollowsTheUsersTextOnALineOfItsOwnAndEarlierListings) {
    form->Memo1->setFocus();
    // The typed text has no newline behind it, so the Open has to begin a new line before it adds
    // the listing. Otherwise the first material line would run on behind "my notes".
    QTest::keyClicks(form->Memo1, QStringLiteral("my notes"));
    clickOpen(fixture("one-part.wrl"));
    clickOpen(fixture("one-part.wrl"));
    const QStringList lines = memoLines(*form);
    ASSERT_EQ(lines.size(), 1 + 2 * 14);
    EXPECT_EQ(lines[0], QStringLiteral("my notes"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("glMaterialfv (GL_FRONT, GL_DIFFUSE, ")));
    EXPECT_EQ(lines[15], lines[1]);
    // The listing is not an edit the user can undo.
    form->Memo1->undo();
    // The number of lines is still 29: the undo may take back the user's typing, but no line of a
    // listing goes with it.
    EXPECT_EQ(memoLines(*form).size(), 29);
}

// The box formats a listing from its model as the lines are shown; a later
// Open replaces the window's model, and the earlier listing keeps its text
// to the byte, also where the user has edited one of its lines.
TEST_F(WindowTest, EarlierListingsKeepTheirTextWhenLaterOpensReplaceTheModel) {
    clickOpen(fixture("three-parts.wrl"));
    const QString three = form->memoText();
    // Makes sure there is a real text to compare; with an empty one the checks for the same
    // beginning below would hold without meaning anything.
    ASSERT_GT(three.size(), 200);
    clickOpen(fixture("one-part.wrl"));
    const QString both = form->memoText();
    EXPECT_TRUE(both.startsWith(three));
    // The two texts differ within their first 60 characters, so the second listing was indeed made
    // from the second file and not from the model behind the first one.
    EXPECT_NE(both.mid(three.size()).left(60), three.left(60)) << "the second listing is of the second file";
    form->Memo1->setFocus();
    form->Memo1->setCursorPosition({0, 0});
    QTest::keyClicks(form->Memo1, QStringLiteral("x"));
    clickOpen(fixture("three-parts.wrl"));
    // The edited first line, both older listings and the new one must add up exactly. The third
    // Open reads the same file as the first, so its listing is the text kept in `three`.
    EXPECT_EQ(form->memoText(), QStringLiteral("x") + both + three);
    ASSERT_TRUE(errors.empty());
}

TEST_F(WindowTest, NumbersKeepTheirPointUnderACommaLocale) {
    // The machine may lack a locale with a decimal comma; the test is then skipped, since it could
    // prove nothing.
    mesharo::test::CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << mesharo::test::CommaLocale::kMissing;
    clickOpen(fixture("one-part.wrl"));
    // The whole Open has run under the comma locale, so the numbers of the file were read with it
    // in force. It is put back before the checks.
    comma.restore();
    ASSERT_TRUE(errors.empty());
    EXPECT_TRUE(form->memoText().startsWith(
        QStringLiteral("glMaterialfv (GL_FRONT, GL_DIFFUSE, 0.800000000,0.400000000,0.000000000,1.000000000);")));
}

TEST_F(WindowTest, CancelBeforeAnyImportReadsNothingDrawsNothingAndSaysNothing) {
    clickOpen(std::nullopt);
    // The dialog was asked once, so what follows is the effect of its Cancel and not of a click
    // that went nowhere.
    EXPECT_EQ(chooser->openCalls, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(form->ToolButton4->isEnabled());
    EXPECT_EQ(draws(), 0u);
    EXPECT_TRUE(form->statusText().isEmpty());
    // Step 3 of Open runs after Cancel too.
    EXPECT_EQ(form->viewState().ShownDetail, 0);
    // The view counts as ready and part 0 as shown although the model has no part; nothing can be
    // drawn for it, so the count of drawings above is still 0.
    EXPECT_TRUE(form->viewState().ViewReady);
}

TEST_F(WindowTest, CancelAfterAnImportShowsPartZeroAgainAndKeepsTypedNames) {
    clickOpen(fixture("three-parts.wrl"));
    clickNext();
    retype(QStringLiteral("Крыло"));
    // Part 1 is shown and renamed at this point. Cancel goes back to part 0 with one drawing,
    // while the model with its typed name stays.
    const uint64_t before = draws();
    clickOpen(std::nullopt);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->viewState().ShownDetail, 0);
    EXPECT_EQ(draws(), before + 1);
    EXPECT_EQ(name(1), "Крыло");  // UTF-8, as typed; the OGL file stores it in Windows-1251
    // Only Next puts a part's name into the box here. After the Cancel part 0 is shown, yet the
    // box still has the text typed for part 1.
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Крыло"));
    EXPECT_EQ(form->statusText(), fixture("three-parts.wrl"));
}

TEST_F(WindowTest, SecondImportResetsNamesWhileEdit1KeepsItsText) {
    clickOpen(fixture("three-parts.wrl"));
    retype(QStringLiteral("wheel"));
    EXPECT_EQ(name(0), "wheel");
    // The second read replaces the parts, and with them the typed name: "wheel" gives way to
    // "Name0". The name box is not written to by an Open, so its old text stays and does not flow
    // into the new part.
    clickOpen(fixture("three-parts.wrl"));
    EXPECT_EQ(name(0), "Name0");
    EXPECT_EQ(name(1), "Name1");
    EXPECT_EQ(name(2), "Name2");
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("wheel"));
    // Two listings of three parts, each part with one triangle: 2 * 3 * (6 + 4) = 60 lines.
    EXPECT_EQ(memoLines(*form).size(), 2 * 3 * (6 + 4));
}

// ---------------------------------------------------------------- errors

TEST_F(WindowTest, MissingFileSaysFileNotFoundAndKeepsThePathInTheStatusBar) {
    const ScratchFolder scratch;
    // The path lies in a scratch folder of this test, so the file is certain to be missing.
    const QString missing = QString::fromStdString((scratch / "no-such-model.wrl").string());
    clickOpen(missing);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("File not found."));
    // The box names the file without its folder; the full path is in the status bar.
    EXPECT_EQ(errors[0].detail, QStringLiteral("Файл no-such-model.wrl"));
    EXPECT_EQ(form->statusText(), missing);
    EXPECT_EQ(form->chosenPath(), missing);
    // The rest of the command, step 3 included, did not run.
    EXPECT_FALSE(form->ToolButton4->isEnabled());
    // -1 and false, where a cancelled Open leaves 0 and true: an error ends the command before its
    // last step, Cancel does not.
    EXPECT_EQ(form->viewState().ShownDetail, -1);
    EXPECT_FALSE(form->viewState().ViewReady);
    EXPECT_EQ(draws(), 0u);
}

TEST_F(WindowTest, FailedImportLeavesListingPictureNamesAndNextAsTheyWere) {
    clickOpen(fixture("three-parts.wrl"));
    clickNext();
    // Two steps of Next bring up part 2, an index that the file read below does not reach. That
    // makes it visible whether the window still draws or renames by the old index.
    clickNext();  // part 2 shown
    retype(QStringLiteral("hull"));
    const QString listing = form->memoText();
    const QImage picture = form->SimpleWindow1->grabPicture();
    // Count and picture are taken before the failing Open, so a drawing shows up in the count even
    // if it gave the same pixels.
    const uint64_t before = draws();

    clickOpen(fixture("bad-number-in-diffuse.wrl"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("'0,4' is not a valid floating point value."));
    EXPECT_EQ(errors[0].detail, QStringLiteral("Файл bad-number-in-diffuse.wrl, строка 6"));
    // The status bar is the one place that changes: it already names the file that failed.
    EXPECT_EQ(form->statusText(), fixture("bad-number-in-diffuse.wrl"));
    EXPECT_EQ(form->memoText(), listing);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("hull"));
    EXPECT_TRUE(form->ToolButton4->isEnabled());
    EXPECT_EQ(form->viewState().ShownDetail, 2);
    EXPECT_EQ(draws(), before);
    EXPECT_EQ(form->SimpleWindow1->grabPicture(), picture);
    // What the import read stays: one part, whose material failed.
    EXPECT_EQ(form->model().DetailCount, 1);

    // Part 2 is gone: turning draws nothing and typing renames nothing.
    form->ScrollBar1->setValue(10);
    EXPECT_EQ(draws(), before);
    retype(QStringLiteral("x"));
    // The part whose material failed has got no default name, and the typed "x" did not reach it
    // either.
    EXPECT_EQ(name(0), "");
    // Next shows part 0 again.
    clickNext();
    EXPECT_EQ(form->viewState().ShownDetail, 0);
    EXPECT_EQ(draws(), before + 1);
}

// The layout file's Windows-1251 bytes quoted in the message are shown as
// the letters they are, as the converter prints them.
TEST_F(WindowTest, AWindows1251PieceInAnErrorShowsAsItsLetters) {
    // This file lies with the import tests' data and not with the window's fixtures, so its path
    // is put together here.
    clickOpen(QStringLiteral(MESHARO_TEST_DATA "/import/windows-1251-in-a-number.wrl"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("'Дет№' is not a valid floating point value."));
    EXPECT_EQ(errors[0].detail, QStringLiteral("Файл windows-1251-in-a-number.wrl, строка 6"));
}

TEST_F(WindowTest, ErrorInALaterPartKeepsThePartsReadBeforeIt) {
    clickOpen(fixture("third-part-bad-point.wrl"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("'' is not a valid floating point value."));
    EXPECT_EQ(errors[0].detail, QStringLiteral("Файл third-part-bad-point.wrl, строка 76"));
    // The count includes the third part, the one that failed. The listing and the Next button are
    // brought up to date after a complete read and so show nothing of the three.
    EXPECT_EQ(form->model().DetailCount, 3);
    EXPECT_TRUE(form->memoText().isEmpty());
    EXPECT_FALSE(form->ToolButton4->isEnabled());
    // The next good file is read as if nothing had happened.
    clickOpen(fixture("one-part.wrl"));
    // The recorded errors add up over a test, so 1 means that the second Open brought no new one.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(form->model().DetailCount, 1);
    EXPECT_TRUE(form->ToolButton4->isEnabled());
}

// An Open that failed after reading some parts replaced the model without a
// drawing: a new size of the window keeps the picture of the part the user
// chose, centred, and draws nothing from the parts read.
TEST_F(WindowTest, AGrownWindowAfterAFailedOpenKeepsThePictureItHad) {
    // Two kinds of remains: after the first file the model has three parts, so index 2 still
    // exists there, and after the second it has one, so the index points beyond it. In both cases
    // the kept picture has to be used.
    for (const char* failing : {"third-part-bad-point.wrl", "bad-number-in-diffuse.wrl"}) {
        SCOPED_TRACE(failing);
        // The round before left the window grown, so each one starts again from the first size.
        form->resize(607, 464);
        clickOpen(fixture("three-parts.wrl"));
        clickNext();
        clickNext();  // part 2 shown
        const QImage picture = form->SimpleWindow1->grabPicture();
        const uint64_t before = draws();
        // Left-over errors of the round before would spoil the count of 1 below.
        errors.clear();
        clickOpen(fixture(failing));
        ASSERT_EQ(errors.size(), 1u);
        form->resize(607 + 100, 464 + 60);
        // The new size may reach the view a little later, so the test tries again until it is
        // there: 380 + 100 by 380 + 60.
        QTRY_COMPARE(form->SimpleWindow1->size(), QSize(480, 440));
        const QImage grown = form->SimpleWindow1->grabPicture();
        EXPECT_EQ(draws(), before);
        // Pictures are measured in device pixels and widgets in logical ones; on a scaled screen
        // the two differ by this factor.
        const qreal ratio = form->SimpleWindow1->devicePixelRatioF();
        ASSERT_EQ(grown.size(), QSize(480, 440) * ratio);
        // Where the old picture must lie when it is centred. At a ratio of 1 that is (480 - 380) /
        // 2 = 50 from the left and (440 - 380) / 2 = 30 from the top.
        const QPoint corner((grown.width() - picture.width()) / 2, (grown.height() - picture.height()) / 2);
        EXPECT_EQ(grown.copy(QRect(corner, picture.size())), picture);
        EXPECT_LE(std::abs(qRed(grown.pixel(0, 0)) - 179), 1);  // the view's grey (0.7)
        // The next drawing is of the new model again, at the new size.
        clickNext();
        // Next draws once and from the new model; this ends the use of the kept picture.
        EXPECT_EQ(draws(), before + 1);
        EXPECT_EQ(form->SimpleWindow1->grabPicture().size(), grown.size());
    }
}

TEST(ErrorBox, IsCaptionedMesharoWithTheErrorIconOneOkButtonAndASmallerDetailLine) {
    auto box = MakeErrorBox(nullptr, QStringLiteral("File not found."), QStringLiteral("Файл a.wrl"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Mesharo"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(box->text(), QStringLiteral("File not found."));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Файл a.wrl"));
    // Qt's own object names for the two labels of a message box. Should Qt change them, the checks
    // for null stop the test here.
    auto* main_label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* detail_label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(main_label, nullptr);
    ASSERT_NE(detail_label, nullptr);
    // QFontInfo gives the size in pixels really used; the font itself reports -1 when its size was
    // set in points.
    EXPECT_LT(QFontInfo(detail_label->font()).pixelSize(), QFontInfo(main_label->font()).pixelSize());
    // Markup in a message is shown as it is.
    auto plain = MakeErrorBox(nullptr, QStringLiteral("'<b>x</b>' is not a valid integer value."), QString());
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_TRUE(plain->informativeText().isEmpty());
}

// The real box returns at once and says when the user has closed it.
TEST(ErrorBox, ShowsWithoutHoldingUpTheProgramAndTellsWhenItIsClosed) {
    mesharo::MessageBoxReporter reporter;
    bool dismissed = false;
    reporter.showError(nullptr, QStringLiteral("File not found."), QStringLiteral("Файл a.wrl"),
                       [&] { dismissed = true; });
    // showError() has returned and the box is still open, so the callback must not have run yet.
    EXPECT_FALSE(dismissed);
    QMessageBox* box = nullptr;
    // The reporter hands out no pointer to its box, so it is looked for among the application's
    // top-level windows; invisible boxes are passed over.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<QMessageBox*>(widget); shown && shown->isVisible()) box = shown;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("File not found."));
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(dismissed);
    // Objects given to deleteLater() go when an event loop gets to them. None runs here, so the
    // waiting deletions are carried out by hand, and the closed box is not found by a later test.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the closed box goes
}

TEST(FileDialogs, OpenTakesAnyWrlNameAndSaveAddsOglAndReplacesWithoutAsking) {
    auto open = MakeOpenDialog(nullptr);
    EXPECT_EQ(open->acceptMode(), QFileDialog::AcceptOpen);
    // AnyFile lets the user enter a name that does not exist. The dialog does not complain about
    // it; the Open that follows does, with its own "File not found." box.
    EXPECT_EQ(open->fileMode(), QFileDialog::AnyFile);
    // The order matters: the first filter is the one the dialog starts with, so plain .wrl files
    // come before the wider choices.
    EXPECT_EQ(open->nameFilters(),
              (QStringList{QStringLiteral("Файлы VRML (*.wrl)"),
                           QStringLiteral("Все модели (*.wrl *.wrz *.wrl.gz *.x3dv *.step *.stp *.obj *.stl *.ply "
                                          "*.gltf *.glb *.3ds *.dae *.off)"),
                           QStringLiteral("Все модели VRML (*.wrl *.wrz *.wrl.gz *.x3dv)")}));
    EXPECT_TRUE(open->defaultSuffix().isEmpty());
    auto save = MakeSaveDialog(nullptr);
    EXPECT_EQ(save->windowTitle(), QStringLiteral("Сохранить как"));
    EXPECT_EQ(save->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(save->nameFilters(), QStringList{QStringLiteral("Файл OpenGL(*.ogl)")});
    EXPECT_EQ(save->defaultSuffix(), QStringLiteral("ogl"));
    // An existing file is replaced without a question, because Qt's own one is switched off by
    // this option.
    EXPECT_TRUE(save->testOption(QFileDialog::DontConfirmOverwrite));
    auto picture = MakePictureDialog(nullptr);
    EXPECT_EQ(picture->windowTitle(), QStringLiteral("Сохранить изображение"));
    EXPECT_EQ(picture->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(picture->nameFilters(), QStringList{QStringLiteral("Изображение PNG (*.png)")});
    EXPECT_EQ(picture->defaultSuffix(), QStringLiteral("png"));
}

// Each of the three dialogs opens in the folder of the file chosen last in
// it, and only in it.
TEST(FileDialogs, EachDialogOpensWhereItsLastFileWas) {
    // Two folders stand for the places the user chose. Both must exist for a dialog to open in
    // them.
    const ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "models");
    std::filesystem::create_directories(scratch / "pictures");
    const QString models = QString::fromStdString((scratch / "models").string());
    const QString pictures = QString::fromStdString((scratch / "pictures").string());
    mesharo::DialogFileChooser chooser;
    // Asks, then answers the dialog that shows with `path` as the user would;
    // returns the answer and notes the folder the dialog showed first.
    QString shown;
    // Takes the question as a pointer to a member function, so that the same steps serve openFile
    // and savePictureFile.
    auto choose = [&](void (mesharo::FileChooser::*ask)(QWidget*, mesharo::FileChooser::Answer), const QString& path) {
        std::optional<QString> answer;
        bool answered = false;
        (chooser.*ask)(nullptr, [&](std::optional<QString> chosen) {
            answer = std::move(chosen);
            answered = true;
        });
        // The answer comes through the callback when the dialog closes. Had it come already, there
        // would be no dialog left to operate.
        EXPECT_FALSE(answered);  // the dialog shows; the question has returned
        QFileDialog* dialog = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* file_dialog = qobject_cast<QFileDialog*>(widget); file_dialog && file_dialog->isVisible())
                dialog = file_dialog;
        // Without a dialog a text is returned that equals none of the expected paths. The test
        // fails in the comparison instead of using a null pointer. The type is written out because
        // both returns of the lambda must have the same one.
        if (dialog == nullptr) return std::optional<QString>(QStringLiteral("no dialog shown"));
        // Read before selectFile(), which would move the dialog to the folder of the chosen file
        // and hide where it opened.
        shown = dialog->directory().absolutePath();
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in its base QDialog. The call is
        // virtual, so the file dialog's own version runs all the same.
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its button calls it
        EXPECT_TRUE(answered);
        return answer;
    };
    using mesharo::FileChooser;
    // The first answer in each folder is there for the dialog to remember. The second picture
    // question must then open in the pictures folder, and the second Open in the models folder
    // although pictures were chosen in between.
    EXPECT_EQ(choose(&FileChooser::openFile, models + QStringLiteral("/a.wrl")), models + QStringLiteral("/a.wrl"));
    EXPECT_EQ(choose(&FileChooser::savePictureFile, pictures + QStringLiteral("/a.png")),
              pictures + QStringLiteral("/a.png"));
    EXPECT_EQ(choose(&FileChooser::savePictureFile, pictures + QStringLiteral("/b.png")),
              pictures + QStringLiteral("/b.png"));
    EXPECT_EQ(shown, pictures);
    EXPECT_EQ(choose(&FileChooser::openFile, models + QStringLiteral("/b.wrl")), models + QStringLiteral("/b.wrl"));
    EXPECT_EQ(shown, models);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the answered dialogs go
}

// ---------------------------------------------------------------- Save

TEST_F(WindowTest, SaveBeforeAnyImportWritesTheFiveByteFileAndDrawsNothing) {
    const ScratchFolder scratch;
    const std::string path = (scratch / "empty.ogl").string();
    clickSave(path);
    EXPECT_TRUE(errors.empty());
    // The length is passed along because the text contains zero bytes; without it the string would
    // end after the first byte. Five bytes are also what the size formula of the next test gives
    // for no parts.
    EXPECT_EQ(ReadFile(path), std::string("\x01\x00\x00\x00\x00", 5));
    EXPECT_EQ(draws(), 0u);
}

TEST_F(WindowTest, SaveWritesAllPartsWithTheirNamesAndDrawsTheShownPartAgain) {
    const ScratchFolder scratch;
    clickOpen(fixture("three-parts.wrl"));
    clickNext();
    // Six Cyrillic letters: twelve bytes in the model's UTF-8, six in the file. The sizes checked
    // below hold just for the second number.
    retype(QStringLiteral("Деталь"));
    const uint64_t before = draws();
    const std::string path = (scratch / "three.ogl").string();
    clickSave(path);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(draws(), before + 1);
    const std::string bytes = ReadFile(path);
    // 5 + 146 N + the name bytes + 120 per triangle; names Name0, Деталь, Name2.
    ASSERT_EQ(bytes.size(), 5u + 146u * 3u + (5u + 6u + 5u) + 120u * 3u);
    // The lengths of the three names, two bytes each with the low one first: 5, 6 and 5. They
    // count bytes as stored in the file, so the middle one is 6 and not 12.
    EXPECT_EQ(bytes.substr(5, 6), std::string("\x05\x00\x06\x00\x05\x00", 6));
    // The names follow one another without a separator, 5 + 6 + 5 = 16 bytes; the lengths before
    // them tell where each ends.
    EXPECT_EQ(bytes.substr(11, 16), "Name0\xc4\xe5\xf2\xe0\xeb\xfcName2");
    // The Open path stays in the status bar.
    EXPECT_EQ(form->statusText(), fixture("three-parts.wrl"));
}

TEST_F(WindowTest, CancelledSaveWritesNothingAndDrawsTheShownPartAgain) {
    clickOpen(fixture("one-part.wrl"));
    const uint64_t before = draws();
    clickSave(std::nullopt);
    // The question was asked, so the one drawing below comes from the cancelled command. Cancel
    // skips the writing but not the drawing at the end.
    EXPECT_EQ(chooser->saveCalls, 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(draws(), before + 1);
}

TEST_F(WindowTest, FailedSaveShowsTheErrorAndSkipsTheRedraw) {
    const ScratchFolder scratch;
    clickOpen(fixture("one-part.wrl"));
    const uint64_t before = draws();
    // Two folders of this path are missing, so the file cannot be created.
    clickSave((scratch / "no-such-folder").string() + "/x/model.ogl");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_FALSE(errors[0].text.isEmpty());
    // The wording depends on the system, so the test asks for some text that ends in a full stop
    // and for no detail line.
    EXPECT_TRUE(errors[0].text.endsWith(QLatin1Char('.')));
    EXPECT_TRUE(errors[0].detail.isEmpty());
    EXPECT_EQ(draws(), before);
}

// ---------------------------------------------------------------- Next and rename

TEST_F(WindowTest, NextWithOnePartKeepsPartZeroAndDrawsItAgain) {
    clickOpen(fixture("one-part.wrl"));
    for (int i = 1; i <= 2; ++i) {
        clickNext();
        EXPECT_EQ(form->viewState().ShownDetail, 0);
        // One drawing from the Open and one for each Next. Next draws even when it comes back to
        // the same part.
        EXPECT_EQ(draws(), 1u + static_cast<uint64_t>(i));
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("Name0"));
    }
}

TEST_F(WindowTest, NextWithThreePartsShowsOneTwoZeroOne) {
    clickOpen(fixture("three-parts.wrl"));
    const QImage first = form->SimpleWindow1->grabPicture();
    // Next goes round: behind part 2 comes part 0. The fourth step shows that the round starts
    // over properly.
    const struct {
        int shown;
        const char* text;
    } steps[] = {{1, "Name1"}, {2, "Name2"}, {0, "Name0"}, {1, "Name1"}};
    uint64_t expected_draws = draws();
    for (const auto& step : steps) {
        clickNext();
        ++expected_draws;
        EXPECT_EQ(form->viewState().ShownDetail, step.shown);
        EXPECT_EQ(form->Edit1->text(), QLatin1String(step.text));
        EXPECT_EQ(draws(), expected_draws);
        // The picture equals the first one exactly when part 0 is shown. This proves both that the
        // other parts look different and that part 0 comes back pixel for pixel.
        EXPECT_EQ(form->SimpleWindow1->grabPicture() == first, step.shown == 0);
    }
}

TEST_F(WindowTest, NameTypedForPartTwoComesBackWhenNextReachesItAgain) {
    clickOpen(fixture("three-parts.wrl"));
    clickNext();
    clickNext();
    ASSERT_EQ(form->viewState().ShownDetail, 2);
    form->Edit1->selectAll();
    // With the whole text selected one Backspace empties the box, and the empty name goes into the
    // model at once.
    QTest::keyClick(form->Edit1, Qt::Key_Backspace);
    EXPECT_EQ(name(2), "");  // the name may become empty
    QTest::keyClicks(form->Edit1, QStringLiteral("abc"));
    EXPECT_EQ(name(2), "abc");
    EXPECT_EQ(name(0), "Name0");
    EXPECT_EQ(name(1), "Name1");
    // From part 2 one Next leads round to part 0, and two more lead back to part 2, whose typed
    // name must have been kept in the model.
    clickNext();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Name0"));
    clickNext();
    clickNext();
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("abc"));
    EXPECT_EQ(name(2), "abc");
}

TEST_F(WindowTest, TypingBeforeAnyImportRenamesNothing) {
    // There is no part that could take the name. The text stays in the box, but the Open that
    // follows does not use it: part 0 gets its default name.
    retype(QStringLiteral("draft"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->model().DetailCount, 0);
    clickOpen(fixture("one-part.wrl"));
    EXPECT_EQ(name(0), "Name0");
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("draft"));
}

TEST_F(WindowTest, PastedAndLongNamesAreKeptWhole) {
    clickOpen(fixture("one-part.wrl"));
    // 40000 characters are more than the 32767 a QLineEdit takes by default, so the box needs a
    // higher limit, or the text would be cut off without a word.
    const QString long_name(40000, QLatin1Char('n'));
    form->Edit1->setText(long_name);
    EXPECT_EQ(form->Edit1->text().size(), 40000);
    EXPECT_EQ(name(0).size(), 40000u);
}

// ---------------------------------------------------------------- turning and zoom

TEST_F(WindowTest, BarsTurnByArrowClicksPageClicksAndKeys) {
    clickOpen(fixture("one-part.wrl"));
    // Counts along with the window: each step below raises it by one inside the check, so a step
    // that draws twice or not at all fails there.
    uint64_t expected = draws();
    // The right arrow of the horizontal bar. Its place comes from the style, since a fixed point
    // could miss it in another style.
    QTest::mouseClick(form->ScrollBar1, Qt::LeftButton, Qt::NoModifier,
                      barPart(form->ScrollBar1, QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(form->ScrollBar1->value(), 1);
    EXPECT_EQ(form->viewState().AngleX, 1.0);
    EXPECT_EQ(draws(), ++expected);
    QTest::mouseClick(form->ScrollBar1, Qt::LeftButton, Qt::NoModifier,
                      barPart(form->ScrollBar1, QStyle::SC_ScrollBarAddPage).center());
    EXPECT_EQ(form->ScrollBar1->value(), 2);  // the page step is 1 as well
    EXPECT_EQ(draws(), ++expected);

    // The first key finds the vertical bar at 0. The list then walks 1, 2, 1, 2, jumps to 360,
    // goes back to 359 and home to 0, and each position is also the angle in degrees.
    form->ScrollBar2->setFocus();
    const struct {
        Qt::Key key;
        int position;
    } keys[] = {{Qt::Key_Down, 1},  {Qt::Key_Down, 2},     {Qt::Key_Up, 1},  {Qt::Key_PageDown, 2},
                {Qt::Key_End, 360}, {Qt::Key_PageUp, 359}, {Qt::Key_Home, 0}};
    for (const auto& k : keys) {
        QTest::keyClick(form->ScrollBar2, k.key);
        EXPECT_EQ(form->ScrollBar2->value(), k.position) << k.key;
        EXPECT_EQ(form->viewState().AngleY, static_cast<double>(k.position)) << k.key;
        EXPECT_EQ(draws(), ++expected) << k.key;
    }
    // The bottom arrow of the vertical bar counts up: 0 is at the top.
    QTest::mouseClick(form->ScrollBar2, Qt::LeftButton, Qt::NoModifier,
                      barPart(form->ScrollBar2, QStyle::SC_ScrollBarAddLine).center());
    EXPECT_EQ(form->ScrollBar2->value(), 1);
    // The arrow that counts up begins below 300 in a bar 385 high, so it is the one at the bottom.
    EXPECT_GT(barPart(form->ScrollBar2, QStyle::SC_ScrollBarAddLine).top(), 300);
}

TEST_F(WindowTest, TurningChangesThePictureAndTurningBackRestoresIt) {
    clickOpen(fixture("one-part.wrl"));
    const QImage start = form->SimpleWindow1->grabPicture();
    form->ScrollBar1->setValue(40);
    form->ScrollBar2->setValue(70);
    const QImage turned = form->SimpleWindow1->grabPicture();
    // ScrollBar1 turns about X and ScrollBar2 about Y. The turned picture must differ, or the
    // comparison at the end would hold for a view that ignores its bars.
    EXPECT_NE(turned, start);
    form->ScrollBar1->setValue(0);
    form->ScrollBar2->setValue(360);  // a whole turn about Y is no turn
    EXPECT_EQ(form->SimpleWindow1->grabPicture(), start);
}

TEST_F(WindowTest, BarsAndWheelBeforeTheFirstImportTakeEffectAtTheFirstDrawing) {
    form->ScrollBar1->setValue(40);
    form->ScrollBar2->setValue(70);
    // A turn towards the user raises Zoom by 100, from 200 to 300, which moves the view away.
    sendWheel(form->SimpleWindow1, -120);
    EXPECT_EQ(form->viewState().AngleX, 40.0);
    EXPECT_EQ(form->viewState().AngleY, 70.0);
    EXPECT_EQ(form->viewState().Zoom, 300.0);
    // There is no model yet, so the state changes without a drawing; the first Open then draws
    // with the values collected here.
    EXPECT_EQ(draws(), 0u);
    clickOpen(fixture("one-part.wrl"));
    const QImage first = form->SimpleWindow1->grabPicture();
    // The same state set after the import draws the same picture ...
    form->ScrollBar1->setValue(0);
    form->ScrollBar1->setValue(40);
    EXPECT_EQ(form->SimpleWindow1->grabPicture(), first);
    // ... and the start state another one.
    form->ScrollBar1->setValue(0);
    form->ScrollBar2->setValue(0);
    // One notch the other way brings Zoom from 300 back to 200, its value at the start.
    sendWheel(form->SimpleWindow1, 120);
    EXPECT_NE(form->SimpleWindow1->grabPicture(), first);
}

TEST_F(WindowTest, TwoNotchesUpBeforeTheImportGiveZoomZeroAndAnEmptyPicture) {
    // 200, 100, 0: plain steps do not stop at zero. The Open then counts its drawing although the
    // picture is nothing but background.
    sendWheel(form->SimpleWindow1, 120);
    sendWheel(form->SimpleWindow1, 120);
    EXPECT_EQ(form->viewState().Zoom, 0.0);
    clickOpen(fixture("one-part.wrl"));
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(partPixels(form->SimpleWindow1->grabPicture()), 0);
    sendWheel(form->SimpleWindow1, 120);
    // Below zero the part can be seen again, so an empty picture at 0 is not the end of the way.
    EXPECT_EQ(form->viewState().Zoom, -100.0);
    EXPECT_EQ(draws(), 2u);
    EXPECT_GT(partPixels(form->SimpleWindow1->grabPicture()), 100);
}

TEST_F(WindowTest, WheelStepsPerWholeNotchAndAddsUpFineRotation) {
    // Turns smaller than 120 are collected until they make a notch: 40 + 40 + 40 gives one step,
    // 40 + 40 none, four times -60 two steps. 80 followed by -40 leaves 40, again no step.
    const struct {
        std::vector<int> deltas;
        double zoom;
    } cases[] = {
        {{120}, 100.0},
        {{-120}, 300.0},
        {{40, 40, 40}, 100.0},  // a high-resolution wheel: three events, one step
        {{40, 40}, 200.0},      // not yet a notch
        {{240}, 0.0},           // two notches in one event
        {{-60, -60, -60, -60}, 400.0},
        {{80, -40}, 200.0},
        {{0}, 200.0},
    };
    for (const auto& c : cases) {
        // Each case gets a window of its own, because Zoom and the collected rest of a notch would
        // otherwise carry over. It has to be shown, as sendWheel() needs its native window.
        TForm1 fresh;
        fresh.show();
        for (int delta : c.deltas) sendWheel(fresh.SimpleWindow1, delta);
        EXPECT_EQ(fresh.viewState().Zoom, c.zoom) << "first delta " << c.deltas.front();
    }
}

TEST_F(WindowTest, WheelOverTheListingZoomsAndStillScrollsIt) {
    // Two listings of three parts are long enough for the bar to have somewhere to go; the check
    // of the maximum makes sure of it.
    clickOpen(fixture("three-parts.wrl"));
    clickOpen(fixture("three-parts.wrl"));
    ASSERT_GT(form->Memo1->verticalScrollBar()->maximum(), 0);
    ASSERT_EQ(form->Memo1->topLine(), 0u);
    ASSERT_EQ(form->Memo1->topRow(), 0);
    const uint64_t before = draws();
    // Sent to the viewport, the part of the listing box under the mouse. The listing scrolls by
    // the turn, and the window still has to count it once for Zoom.
    sendWheel(form->Memo1->viewport(), -120, QPoint(20, 20));
    EXPECT_EQ(form->viewState().Zoom, 300.0);
    EXPECT_EQ(draws(), before + 1);
    // Long lines wrap, so a small scroll may stay within the first line; then the top row has
    // changed and not the top line.
    EXPECT_TRUE(form->Memo1->topLine() > 0 || form->Memo1->topRow() > 0);
}

TEST_F(WindowTest, AWheelTurnCountsOnceWhereverItEndsUp) {
    // Over the view, which takes no wheel: Qt passes the turn on to the
    // window; over a bar, which scrolls itself; over the window's own
    // background; over the disabled Next button.
    const struct {
        QWidget* widget;
        QPoint at;
    } places[] = {
        {form->SimpleWindow1, {5, 5}}, {form->ScrollBar1, {200, 8}},  {form.get(), {600, 40}},
        {form->ToolButton4, {10, 10}}, {form->StatusBar1, {300, 10}},
    };
    double zoom = form->viewState().Zoom;
    for (const auto& place : places) {
        sendWheel(place.widget, -120, place.at);
        // Counted once per place: from 200 the five turns lead to 700. A turn seen both by a
        // control and by the window would add 200 at once.
        zoom += 100;
        EXPECT_EQ(form->viewState().Zoom, zoom) << place.widget->objectName().toStdString();
    }
    EXPECT_GT(form->ScrollBar1->value(), 0);  // the bar scrolled itself as well
    // The bar's own scrolling reached the angle, so the turn had both of its effects there.
    EXPECT_EQ(form->viewState().AngleX, form->ScrollBar1->value());
}

// ---------------------------------------------------------------- beyond the tool bar

TEST_F(WindowTest, KeysRunOpenSaveAndNextWithoutMovingTheFocus) {
    // Shortcuts work just in the active window. Where the system does not let a test activate one,
    // the test is skipped.
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) GTEST_SKIP() << "the window cannot be activated here";
    form->Edit1->setFocus();
    // Queued by hand, since the key and not clickOpen() starts the command.
    chooser->opens.push_back(fixture("three-parts.wrl"));
    // The keys are sent to the name box to show that a text field with the focus does not swallow
    // them.
    QTest::keyClick(form->Edit1, Qt::Key_O, Qt::ControlModifier);
    settle();
    EXPECT_EQ(chooser->openCalls, 1);
    EXPECT_EQ(form->model().DetailCount, 3);
    QTest::keyClick(form->Edit1, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(form->viewState().ShownDetail, 1);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Name1"));
    QTest::keyClick(form->Edit1, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(chooser->saveCalls, 1);
    // Asked of the application, which knows a focused control while its window is active; the wait
    // above made sure of that.
    EXPECT_EQ(QApplication::focusWidget(), form->Edit1);
}

TEST_F(WindowTest, NextKeyDoesNothingBeforeTheFirstImport) {
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) GTEST_SKIP() << "the window cannot be activated here";
    // Next is disabled before the first import, and its key must respect that. -1 and false show
    // that the command did not run.
    QTest::keyClick(form->Memo1, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(form->viewState().ShownDetail, -1);
    EXPECT_FALSE(form->viewState().ViewReady);
}

TEST_F(WindowTest, ADroppedModelIsOpenedEvenOverTheListing) {
    // The drag events keep a pointer to this object and do not own it, so it has to outlive both
    // of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fixture("three-parts.wrl"))});
    // The viewport is the widget under the mouse there. A text box could take the drop as text, so
    // the test also checks that no "file:" address got into the listing.
    QWidget* target = form->Memo1->viewport();
    const QPoint at(30, 30);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The drop returns before the file is read, so the test waits until the three parts are there.
    QTRY_COMPARE(form->model().DetailCount, 3);
    EXPECT_EQ(form->statusText(), fixture("three-parts.wrl"));
    EXPECT_EQ(form->viewState().ShownDetail, 0);
    EXPECT_FALSE(form->memoText().contains(QStringLiteral("file:")));
    EXPECT_EQ(chooser->openCalls, 0);
}

// A file dropped while an Open works (on the disabled listing) waits for its turn.
TEST_F(WindowTest, AModelDroppedWhileAnOpenWorksIsOpenedAfterIt) {
    form->OpenFile(fixture("three-parts.wrl"));
    // Makes sure the first Open is really still running when the file is dropped; otherwise the
    // test would show two Opens one after the other.
    ASSERT_TRUE(form->working());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(fixture("one-part.wrl"))});
    // The listing is disabled during an Open, yet the drag over it must be accepted.
    QWidget* target = form->Memo1->viewport();
    QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    // The second path appears in the status bar when the dropped file has its turn; settle() then
    // waits for the rest of that Open.
    QTRY_COMPARE(form->statusText(), fixture("one-part.wrl"));
    settle();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->model().DetailCount, 1);
    // 30 lines from the three parts with one triangle each, and 14 from the one part with two: the
    // waiting file did not replace the first listing.
    EXPECT_EQ(memoLines(*form).size(), 3 * (6 + 4) + 6 + 4 * 2);
}

TEST_F(WindowTest, OtherDroppedFilesAreRefused) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so that the value read below is the window's answer and not one the
    // event started with.
    enter.setAccepted(false);
    QApplication::sendEvent(form->SimpleWindow1, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(WindowTest, OpenFileRunsTheOpenCommandWithoutTheDialog) {
    open(fixture("one-part.wrl"));
    // The path comes from the caller, so the dialog is not asked; apart from that the result is
    // the one of a clicked Open.
    EXPECT_EQ(chooser->openCalls, 0);
    EXPECT_EQ(form->model().DetailCount, 1);
    EXPECT_EQ(form->viewState().ShownDetail, 0);
    EXPECT_TRUE(form->viewState().ViewReady);
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(form->statusText(), fixture("one-part.wrl"));
}

// ---------------------------------------------------------------- general VRML97

QString realSample(const char* name) { return QStringLiteral(MESHARO_REAL_SAMPLES "/") + QLatin1String(name); }

// The part counts and triangle counts of the window's model.
std::vector<int32_t> triangleCounts(const mesharo::TModel& model) {
    // One number per part, in the order of the model. Comparing two of these lists compares the
    // number of parts and the size of each at once.
    std::vector<int32_t> counts;
    for (const mesharo::TDetail& part : model.Details) counts.push_back(part.TriangleCount);
    return counts;
}

TEST_F(WindowTest, EveryRealSampleOpensAsItsRewrittenFileDoesAndFitted) {
    const ScratchFolder scratch;
    const std::filesystem::path folder(MESHARO_REAL_SAMPLES);
    int samples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().string();
        // The folder has other entries too, such as the one with the STEP files; they are passed
        // over and not counted.
        if (entry.path().extension() != ".wrl") continue;
        ++samples;
        SCOPED_TRACE(file);
        const QString path = QString::fromStdString(file);
        open(path);
        if (ReadFile(file).starts_with("#VRML V1.0")) {
            // Not VRML97: refused with the normaliser's reason.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("VRML 1.0 file"))) << errors[0].text.toStdString();
            // The refusal was expected. It is taken off the list, or the next sample would seem to
            // have failed.
            errors.clear();
            continue;
        }
        ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
        EXPECT_TRUE(form->statusText().startsWith(path + QStringLiteral(" — general VRML97: ")));
        EXPECT_TRUE(form->statusText().endsWith(QStringLiteral(" parts")) ||
                    form->statusText().endsWith(QStringLiteral(" part")));
        ASSERT_GT(form->model().DetailCount, 0);
        // Whole, centred and fitted.
        const mesharo::ModelBox box = mesharo::ModelBoxOf(form->model());
        EXPECT_TRUE(form->viewState().WholeModel);
        EXPECT_TRUE(form->ToolButton5->isChecked());
        EXPECT_EQ(form->viewState().Zoom, box.halfDiagonal());
        EXPECT_EQ(form->viewState().Center, box.middle());
        const std::vector<int32_t> direct = triangleCounts(form->model());

        // The two-step way: the normaliser's file, then Open of it.
        const std::string rewritten = (scratch / "rewritten.wrl").string();
        {
            // The inner block closes the stream, which writes out what is still buffered, before
            // the window reads the file.
            std::ofstream out(rewritten, std::ios::binary);
            out << mesharo::NormalizeVrml(mesharo::UnpackedVrml(ReadFile(file))).text;
        }
        open(QString::fromStdString(rewritten));
        ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
        // The path alone, without the note about general VRML97: the rewritten file is opened as a
        // layout file. The parts must still have the triangle counts of the direct way.
        EXPECT_EQ(form->statusText(), QString::fromStdString(rewritten));
        EXPECT_EQ(triangleCounts(form->model()), direct);
    }
    // An empty folder would otherwise pass the test without opening a single file.
    EXPECT_GE(samples, 20);
}

TEST_F(WindowTest, RefusedInlineIsAWarningInTheStatusBarNotABox) {
    open(fixture("general-refused-inline.wrl"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->model().DetailCount, 1);
    EXPECT_EQ(form->statusText(),
              fixture("general-refused-inline.wrl") + QStringLiteral(" — general VRML97: 1 shape, 1 part"));
    // The warning names what was refused. The shape beside the refused Inline is still read, so
    // the model has its one part.
    EXPECT_TRUE(form->warningsText().contains(QStringLiteral("/etc/hostname"))) << form->warningsText().toStdString();
    auto* label = form->StatusBar1->findChild<QLabel*>(QStringLiteral("StatusBar1Warnings"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    // The tooltip has to carry the full text of the warnings.
    EXPECT_EQ(label->toolTip(), form->warningsText());
    // The next Open without warnings clears them.
    open(fixture("one-part.wrl"));
    EXPECT_TRUE(form->warningsText().isEmpty());
    EXPECT_FALSE(label->isVisible());
}

TEST_F(WindowTest, NormaliserErrorNamesTheFileAndLineAndEmptiesTheModel) {
    // Three parts are loaded first, so that the 0 at the end shows a model that was emptied and
    // not one that had been empty from the start.
    open(fixture("three-parts.wrl"));
    open(fixture("general-syntax-error.wrl"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].detail, QStringLiteral("Файл general-syntax-error.wrl, строка 3"));
    // The note says how the file was taken, but has no counts, since there is no result to count.
    EXPECT_EQ(form->statusText(), fixture("general-syntax-error.wrl") + QStringLiteral(" — general VRML97"));
    EXPECT_EQ(form->model().DetailCount, 0);
}

// Files that would ask for gigabytes are refused by the count before anything
// is built, in the error box, and the window keeps its listing and picture;
// values the rewrite mends and geometry it drops are warnings, not boxes.
TEST_F(WindowTest, HostileFilesAreRefusedOrWarnedAboutAndTheWindowGoesOn) {
    const QString normalize = QStringLiteral(MESHARO_TEST_DATA "/normalize/");
    open(fixture("three-parts.wrl"));
    const QString listing = form->memoText();
    for (const char* name : {"def-use-doubling.wrl", "proto-doubling.wrl", "extrusion-huge.wrl"}) {
        SCOPED_TRACE(name);
        // Each file is judged by its own error; the recorder would otherwise add them up.
        errors.clear();
        open(normalize + QLatin1String(name));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.contains(QStringLiteral("the limit is 6000000 triangles")))
            << errors[0].text.toStdString();
        // Compared after each refusal, so a listing that grew by even one of the files is noticed
        // at that file.
        EXPECT_EQ(form->memoText(), listing);
    }
    errors.clear();
    for (const char* name : {"material-out-of-range.wrl", "geometry-in-children.wrl"}) {
        SCOPED_TRACE(name);
        open(normalize + QLatin1String(name));
        EXPECT_TRUE(errors.empty());
        // These files open without a box, and the warnings text is where the user learns that
        // something was changed or dropped.
        EXPECT_FALSE(form->warningsText().isEmpty());
    }
    open(fixture("one-part.wrl"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->model().DetailCount, 1);
}

TEST_F(WindowTest, EveryReadableSuffixIsTakenFromADrop) {
    // The names cover capitals, the double suffix .wrl.gz beside a bare .gz, and .x3dv beside
    // .x3d. None of these files is made by the test, so the answer has to come from the name.
    for (const char* name : {"a.wrl", "a.WRL", "a.wrz", "a.wrl.gz", "a.x3dv", "a.png", "a.gz", "a.x3d", "a.step",
                             "a.STP", "a.obj", "a.stl", "a.ply", "a.gltf", "a.glb", "a.3ds", "a.dae", "a.off"}) {
        SCOPED_TRACE(name);
        const QString file = QStringLiteral("/tmp/") + QLatin1String(name);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(form.get(), &enter);
        // The refused ones: "a.gz" is compared with its stem, so "a.wrl.gz" does not match it, and
        // "a.x3dv" does not end in ".x3d".
        const bool model = !file.endsWith(QLatin1String(".png")) && !file.endsWith(QLatin1String("a.gz")) &&
                           !file.endsWith(QLatin1String(".x3d"));
        EXPECT_EQ(enter.isAccepted(), model);
    }
}

// KiCad's STEP originals open as their .wrl twins do, in one step, and a
// damaged one is refused in the error box with OpenCASCADE's reason.
TEST_F(WindowTest, StepFilesOpenWithAPartPerColourAndDamagedOnesAreRefused) {
    for (const char* name :
         {"R_0603_1608Metric.step", "SOT-23.step", "PinHeader_1x03_P2.54mm_Vertical.step", "SW_SPST_EVQPE1.step"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(MESHARO_REAL_SAMPLES "/step/") + QLatin1String(name);
        open(path);
        EXPECT_TRUE(errors.empty());
        // At least two parts, since these components have more than one colour.
        EXPECT_GE(form->model().DetailCount, 2);
        EXPECT_TRUE(form->statusText().contains(QStringLiteral(" — STEP: "))) << form->statusText().toStdString();
        EXPECT_TRUE(form->viewState().ViewReady);
        // In millimetres, far from the view's first size: it opens whole and fitted.
        EXPECT_TRUE(form->viewState().WholeModel);
        // Zoom starts at 200; a fitted part of a few millimetres needs far less.
        EXPECT_LT(form->viewState().Zoom, 50.0);
    }
    // A refused file gives no part: the window keeps the model it had.
    const int32_t parts = form->model().DetailCount;
    // Kept from the last good file. Unlike an error in a layout file, a refused STEP file leaves
    // the status bar as it was too.
    const QString status = form->statusText();
    open(QStringLiteral(MESHARO_TEST_DATA "/step/cut-in-half.step"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("the STEP file cannot be read: StepFile : Undefined Parsing")))
        << errors[0].text.toStdString();
    EXPECT_EQ(errors[0].detail, QStringLiteral("Файл cut-in-half.step"));
    EXPECT_EQ(form->model().DetailCount, parts);
    EXPECT_EQ(form->statusText(), status);
    // A binary STL is one by its bytes, whatever its name says.
    errors.clear();
    // The name says .wrl, the content is STL. The note in the status bar shows which reader took
    // it.
    open(QStringLiteral(MESHARO_TEST_DATA "/not-a-model/binary-stl.wrl"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->model().DetailCount, 1);
    EXPECT_TRUE(form->statusText().contains(QStringLiteral(" — STL: 1 part")));
}

// Part pixels on the picture's outermost ring, and outside its central square
// of half the side.
struct EdgeCount {
    // A pixel on the ring means the part may be cut off at the edge. A pixel in the outer region
    // means the part is not just a dot in the middle.
    int ring = 0;
    int outer = 0;
};

EdgeCount edgePixels(const QImage& picture) {
    EdgeCount count;
    const int w = picture.width(), h = picture.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = picture.pixel(x, y);
            if (std::abs(qRed(c) - 179) <= 1 && std::abs(qGreen(c) - 179) <= 1 && std::abs(qBlue(c) - 179) <= 1)
                continue;
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) ++count.ring;
            // With a side of 380 the central square runs from 95 to 284 both ways; what lies
            // outside is the outer region. Pixels on the ring are counted here as well.
            if (x < w / 4 || x >= w - w / 4 || y < h / 4 || y >= h - h / 4) ++count.outer;
        }
    return count;
}

TEST_F(WindowTest, FitKeyShowsTheWholePartReachingTheEdgeRegionAtFourAngles) {
    open(realSample("kicad_stepup_sot223_8.wrl"));
    ASSERT_TRUE(errors.empty());
    // The Open has fitted the model, so its Zoom is the value that F has to bring back at each of
    // the angles.
    const double fit = form->viewState().Zoom;
    ASSERT_GT(fit, 0.0);
    ASSERT_LT(fit, 50.0);  // a part of a few millimetres: Zoom 200 shows a dot
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {90, 0}, {0, 90}, {45, 300}}) {
        SCOPED_TRACE(testing::Message() << x << " " << y);
        form->ScrollBar1->setValue(x);
        form->ScrollBar2->setValue(y);
        // Three notches out at the default point of the bar, so that F has something to undo.
        sendWheel(form->ScrollBar1, -3 * 120);  // far off
        // F is a key of the window; with the focus on a bar no text field can take it as a letter.
        form->ScrollBar1->setFocus();
        QTest::keyClick(form->ScrollBar1, Qt::Key_F);
        // The same Zoom at each angle: it comes from the size of the box and not from the outline
        // seen at the moment.
        EXPECT_EQ(form->viewState().Zoom, fit);
        const EdgeCount edge = edgePixels(form->SimpleWindow1->grabPicture());
        EXPECT_EQ(edge.ring, 0);
        EXPECT_GT(edge.outer, 0);
    }
    // In the listing, F is typed, not a fit.
    sendWheel(form->ScrollBar1, -120);
    form->Memo1->setFocus();
    typeText(form->Memo1, QStringLiteral("F"));
    // The one notch out is still in force, so the F typed into the listing did not fit the view.
    // The factor makes the value inexact, hence the comparison that allows for rounding.
    EXPECT_DOUBLE_EQ(form->viewState().Zoom, fit * TForm1::kZoomFactor);
}

TEST_F(WindowTest, FitKeyBeforeAnyImportDoesNothing) {
    form->ScrollBar1->setFocus();
    // There is nothing to fit, so Zoom keeps its first value and the view does not become ready.
    QTest::keyClick(form->ScrollBar1, Qt::Key_F);
    EXPECT_EQ(form->viewState().Zoom, 200.0);
    EXPECT_FALSE(form->viewState().ViewReady);
}

TEST_F(WindowTest, CtrlWheelScalesZoomByAQuarterPerNotchAndPlainWheelStillSteps) {
    struct Turn {
        int delta;
        Qt::KeyboardModifiers keys;
        double zoom;
    };
    // From 200: in by a notch with Ctrl, twice out, then plain steps.
    const Turn turns[] = {{120, Qt::ControlModifier, 160.0}, {-240, Qt::ControlModifier, 250.0},
                          {60, Qt::ControlModifier, 250.0},  {60, Qt::ControlModifier, 200.0},
                          {120, Qt::NoModifier, 100.0},      {-120, Qt::NoModifier, 200.0}};
    // The turns build on one another: 200 / 1.25 = 160, then 160 * 1.25 * 1.25 = 250. Half a notch
    // changes nothing, the second half gives 250 / 1.25 = 200. Without Ctrl the same wheel takes
    // 100 off and puts it back.
    for (const Turn& turn : turns) {
        sendWheel(form->SimpleWindow1, turn.delta, QPoint(5, 5), turn.keys);
        EXPECT_DOUBLE_EQ(form->viewState().Zoom, turn.zoom) << turn.delta;
    }
}

TEST_F(WindowTest, LayoutFileOpensAtTheZoomItHadAndWithoutANote) {
    // Zoom is moved from 200 to 100 first, so that an Open that set it back to the start value or
    // fitted the part would be noticed.
    sendWheel(form->SimpleWindow1, 120);
    open(fixture("three-parts.wrl"));
    EXPECT_EQ(form->viewState().Zoom, 100.0);
    EXPECT_EQ(form->statusText(), fixture("three-parts.wrl"));
    EXPECT_TRUE(form->warningsText().isEmpty());
}

// Everything of the window an Open could change.
struct WindowState {
    // Taken before and after an Open and compared as a whole. The revision is in it, so another
    // model with as many parts still counts as a change.
    int32_t parts;
    uint64_t revision;
    QString memo, status, chosen, name;
    double zoom;
    int32_t shown;
    bool next;
    QImage picture;
    // The comparison goes through the members one by one, the pixels of the picture included; a
    // member added above is compared without further work.
    bool operator==(const WindowState&) const = default;
};

WindowState stateOf(TForm1& form) {
    // The values go to the members by position, so their order here has to be the order in the
    // struct.
    return {form.model().DetailCount,
            form.model().Revision,
            form.memoText(),
            form.statusText(),
            form.chosenPath(),
            form.Edit1->text(),
            form.viewState().Zoom,
            form.viewState().ShownDetail,
            form.ToolButton4->isEnabled(),
            form.SimpleWindow1->grabPicture()};
}

TEST_F(WindowTest, CancelledOpenLeavesTheWindowExactlyAsItWas) {
    // The two ways to cancel, as functions to be run while the Open works: the Esc key sent to the
    // window, and the button in the status bar.
    const std::function<void(TForm1&)> cancels[] = {
        [](TForm1& f) { QTest::keyClick(&f, Qt::Key_Escape); },
        [](TForm1& f) { f.findChild<QToolButton*>(QStringLiteral("StatusBar1Cancel"))->click(); },
    };
    open(fixture("three-parts.wrl"));
    // A typed name makes part 0 different from a freshly read one, so a model that was quietly
    // read again would show.
    form->Edit1->setText(QStringLiteral("Kept"));
    const WindowState before = stateOf(*form);
    // One general file and one layout file, since the two are read in different ways.
    for (const QString& next : {realSample("kicad_stepup_sot223_8.wrl"), fixture("one-part.wrl")}) {
        for (const auto& cancel : cancels) {
            SCOPED_TRACE(next.toStdString());
            // Queued before the Open begins and run once events are handled again, so the cancel
            // meets an Open that is at work.
            QTimer::singleShot(0, form.get(), [&] { cancel(*form); });
            open(next);
            EXPECT_TRUE(errors.empty());
            // A cancelled Open leaves even the path in the status bar alone, where a failed one
            // changes it.
            EXPECT_TRUE(stateOf(*form) == before);
            EXPECT_FALSE(form->cancelShown());
        }
    }
    // And the window goes on: the next Open works.
    open(fixture("one-part.wrl"));
    EXPECT_EQ(form->model().DetailCount, 1);
}

// Opens asked for while one works (a dropped file, the command line) wait for
// their turn and run in the order asked, each as it would alone; an error box
// of one does not stop the next.
TEST_F(WindowTest, OpensAskedForWhileOneWorksRunInTheirOrder) {
    const QString bad = fixture("bad-number-in-diffuse.wrl");
    const QString three = fixture("three-parts.wrl");
    const QString one = fixture("one-part.wrl");
    // The first call starts its Open, and the other two are left waiting behind it. The bad file
    // stands in the middle, so its error must not hold up the third.
    form->OpenFile(three);
    form->OpenFile(bad);
    form->OpenFile(one);
    EXPECT_TRUE(form->working());
    settle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].detail, QStringLiteral("Файл bad-number-in-diffuse.wrl, строка 6"));
    EXPECT_EQ(form->model().DetailCount, 1);
    EXPECT_EQ(form->statusText(), one);
    EXPECT_EQ(form->viewState().ShownDetail, 0);
    // The listings of the two files that opened, in their order.
    const QStringList lines = memoLines(*form);
    ASSERT_EQ(lines.size(), 3 * (6 + 4) + 6 + 4 * 2);
    EXPECT_EQ(lines[30],
              QStringLiteral("glMaterialfv (GL_FRONT, GL_DIFFUSE, 0.800000000,0.400000000,0.000000000,1.000000000);"));
}

// While an Open works the window's controls are disabled and the keys and
// the wheel change nothing; only Esc and the Cancel button act. Afterwards
// everything is as it was, the keyboard where it was.
TEST_F(WindowTest, WhileAnOpenWorksOnlyEscAndCancelAct) {
    // Part 1 is shown and the name box has the focus, so the state differs from the one right
    // after an Open and a reset would be seen.
    open(fixture("three-parts.wrl"));
    clickNext();
    form->Edit1->setFocus();
    ASSERT_EQ(form->focusWidget(), form->Edit1);
    const WindowState before = stateOf(*form);
    form->OpenFile(realSample("kicad_stepup_sot223_8.wrl"));
    ASSERT_TRUE(form->working());
    for (QWidget* control : {static_cast<QWidget*>(form->ToolBar1), static_cast<QWidget*>(form->Memo1),
                             static_cast<QWidget*>(form->SimpleWindow1), static_cast<QWidget*>(form->Edit1),
                             static_cast<QWidget*>(form->ScrollBar1), static_cast<QWidget*>(form->ScrollBar2)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // The Cancel button has to stay enabled, which is why the status bar is not in the list of
    // disabled controls above.
    EXPECT_TRUE(form->findChild<QToolButton*>(QStringLiteral("StatusBar1Cancel"))->isEnabled());
    // The events are sent straight to the disabled controls and to the window. Letters, Next, the
    // wheel, W and F would change the name, the part, Zoom or the picture, and the state compared
    // below holds all of these.
    typeText(form->Edit1, QStringLiteral("zz"));
    QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
    sendWheel(form->SimpleWindow1, -120);
    QTest::keyClick(form.get(), Qt::Key_W);
    QTest::keyClick(form.get(), Qt::Key_F);
    // Esc ends the Open as well, so the comparison covers both: the keys did nothing, and the
    // cancelled file left nothing behind.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(stateOf(*form) == before);
    EXPECT_TRUE(form->Edit1->isEnabled());
    EXPECT_TRUE(form->ToolButton4->isEnabled());
    // Qt takes the focus away from a control that is disabled, so the window has to give it back
    // after the Open.
    EXPECT_EQ(form->focusWidget(), form->Edit1);
}

// ---------------------------------------------------------------- the view by the mouse, whole models

// Pixels of a hue: pure ones (the part's own colour, lit: the other channels
// stay 0) and ones blended towards the grey background (all channels up,
// this one highest).
struct HueCount {
    int pure = 0;
    int blended = 0;
};

// `channel` is 0 for red, 1 for green and 2 for blue. Counts the two kinds of pixel separately;
// one pixel cannot be of both kinds, because the other channels must be 0 for the one and above 20
// for the other.
HueCount hueCount(const QImage& picture, int channel) {
    HueCount count;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            const int v[3] = {qRed(c), qGreen(c), qBlue(c)};
            // The other two channels, whichever was asked for: for blue, 2, these are 0 and 1.
            const int a = v[(channel + 1) % 3], b = v[(channel + 2) % 3];
            if (v[channel] > 40 && a == 0 && b == 0) ++count.pure;
            // A pixel of (150, 90, 90) counts as blended red, as 150 is more than 90 + 20. The
            // grey background with three equal channels counts for no hue.
            if (a > 20 && b > 20 && v[channel] > a + 20 && v[channel] > b + 20) ++count.blended;
        }
    return count;
}

// The box of the pixels that are not the background.
QRect partRect(const QImage& picture) {
    QRect box;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            if (std::abs(qRed(c) - 179) <= 1 && std::abs(qGreen(c) - 179) <= 1 && std::abs(qBlue(c) - 179) <= 1)
                continue;
            // The null rectangle at the start takes no part in united(), so the first pixel found
            // begins the box. A picture with nothing but background gives a null rectangle.
            box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

TEST_F(WindowTest, ADragTurnsThroughBothBarsWrappingAndChangesThePicture) {
    open(fixture("three-boxes.wrl"));
    ASSERT_TRUE(errors.empty());
    const QImage start = form->SimpleWindow1->grabPicture();
    const uint64_t before = draws();
    QTest::mousePress(form->SimpleWindow1, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // The drag goes in two moves: 30 to the right and 10 up, then 10 and 5 more. The first leads
    // to 30 and 350, the second to 40 and 345, as 15 degrees below 0 wraps round to 360 - 15.
    QTest::mouseMove(form->SimpleWindow1, QPoint(130, 90));
    QTest::mouseMove(form->SimpleWindow1, QPoint(140, 85));
    QTest::mouseRelease(form->SimpleWindow1, Qt::LeftButton, Qt::NoModifier, QPoint(140, 85));
    // Right turns about Y, up about X; one degree a pixel, within 0..360.
    EXPECT_EQ(form->ScrollBar2->value(), 40);
    EXPECT_EQ(form->ScrollBar1->value(), 345);
    EXPECT_EQ(form->viewState().AngleY, 40.0);
    EXPECT_EQ(form->viewState().AngleX, 345.0);
    // How many drawings the moves cause is left open; there must be at least one.
    EXPECT_GT(draws(), before);
    EXPECT_NE(form->SimpleWindow1->grabPicture(), start);
    // A move without a button down turns nothing.
    QTest::mouseMove(form->SimpleWindow1, QPoint(10, 10));
    EXPECT_EQ(form->ScrollBar2->value(), 40);
    // Shift and a left drag, or a middle drag, moves the centre instead.
    const mesharo::TVec3 centre = form->viewState().Center;
    QTest::mousePress(form->SimpleWindow1, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(form->SimpleWindow1, QPoint(150, 100));
    QTest::mouseRelease(form->SimpleWindow1, Qt::MiddleButton, Qt::NoModifier, QPoint(150, 100));
    EXPECT_NE(form->viewState().Center, centre);
    EXPECT_EQ(form->ScrollBar2->value(), 40);
}

TEST_F(WindowTest, ClickThenFCentresThePartAndFillsHalfTheViewAtFourAngles) {
    open(fixture("three-boxes.wrl"));
    ASSERT_TRUE(errors.empty());
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) GTEST_SKIP() << "the window cannot be activated here";
    // A general file opens as a whole model, so W is needed to get to a single part.
    QTest::keyClick(form.get(), Qt::Key_W);  // one part: part 0
    ASSERT_FALSE(form->viewState().WholeModel);
    // The view takes the focus from a click. The F sent to the focused control further on then
    // really comes from the view.
    QTest::mouseClick(form->SimpleWindow1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(QApplication::focusWidget(), form->SimpleWindow1);
    const int side = form->SimpleWindow1->grabPicture().width();
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {90, 0}, {30, 200}, {45, 300}}) {
        SCOPED_TRACE(testing::Message() << x << " " << y);
        form->ScrollBar1->setValue(x);
        form->ScrollBar2->setValue(y);
        // Sent over a corner of the view, three notches out also shift the centre, so F has to
        // bring back both the centre and the size.
        sendWheel(form->SimpleWindow1, -3 * 120);  // far off
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
        EXPECT_EQ(QApplication::focusWidget(), form->SimpleWindow1);
        const QRect part = partRect(form->SimpleWindow1->grabPicture());
        // A box is as wide on both sides of its middle: the middle of its
        // pixels is where its middle lands.
        EXPECT_NEAR(part.left() + part.right() + 1, side, 2);
        EXPECT_NEAR(part.top() + part.bottom() + 1, side, 2);
        EXPECT_GE(std::max(part.width(), part.height()), side / 2);
        // Together with the centring above, a gap on the left and at the top means a gap on the
        // right and at the bottom too: the part is seen whole.
        EXPECT_GT(part.left(), 0);
        EXPECT_GT(part.top(), 0);
    }
    // A double-click fits the same way.
    const TViewState fitted = form->viewState();
    // Two notches in, so that the double-click has another Zoom and centre to replace.
    sendWheel(form->SimpleWindow1, 2 * 120);
    QTest::mouseDClick(form->SimpleWindow1, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(form->viewState().Zoom, fitted.Zoom);
    EXPECT_EQ(form->viewState().Center, fitted.Center);
}

TEST_F(WindowTest, WholeModelShowsEveryColourWithTheChosenPartUnblended) {
    open(fixture("three-boxes.wrl"));
    ASSERT_TRUE(errors.empty());
    ASSERT_EQ(form->model().DetailCount, 3);
    EXPECT_TRUE(form->viewState().WholeModel);
    struct Row {
        int chosen;
        bool pure[3];
    };
    // Part 0 red, 1 green, 2 blue; Next chooses the next one.
    for (const Row& row : {Row{0, {true, false, false}}, Row{1, {false, true, false}}, Row{2, {false, false, true}}}) {
        SCOPED_TRACE(row.chosen);
        EXPECT_EQ(form->viewState().ShownDetail, row.chosen);
        const QImage picture = form->SimpleWindow1->grabPicture();
        for (int channel = 0; channel < 3; ++channel) {
            const HueCount count = hueCount(picture, channel);
            // 50 pixels are the threshold both ways, so a few stray pixels at the edges decide
            // nothing.
            EXPECT_EQ(count.pure > 50, row.pure[channel]) << channel;
            EXPECT_EQ(count.blended > 50, !row.pure[channel]) << channel;
        }
        // After the third round Next has gone round to part 0, which is why the part seen alone
        // below is the red one.
        clickNext();
    }
    // W: the chosen part alone, and back.
    QTest::keyClick(form.get(), Qt::Key_W);
    EXPECT_FALSE(form->viewState().WholeModel);
    EXPECT_FALSE(form->ToolButton5->isChecked());
    const QImage alone = form->SimpleWindow1->grabPicture();
    EXPECT_GT(hueCount(alone, 0).pure, 50);
    // Neither a pure green pixel nor a blended green or blue one may be left: the other parts are
    // gone and not just fainter.
    EXPECT_EQ(hueCount(alone, 1).pure + hueCount(alone, 1).blended + hueCount(alone, 2).blended, 0);
    form->ToolButton5->click();
    EXPECT_TRUE(form->viewState().WholeModel);
    EXPECT_GT(hueCount(form->SimpleWindow1->grabPicture(), 1).blended, 50);
    // F fits the whole model.
    QTest::keyClick(form.get(), Qt::Key_F);
    EXPECT_EQ(form->viewState().Zoom, mesharo::ModelBoxOf(form->model()).halfDiagonal());
    // The mode a general file switched on goes with it: a layout file opens
    // one part at a time about the origin again. The mode the user chose stays.
    QTest::keyClick(form.get(), Qt::Key_W);
    open(fixture("three-boxes.wrl"));
    EXPECT_TRUE(form->viewState().WholeModel);
    open(fixture("three-parts.wrl"));
    EXPECT_FALSE(form->viewState().WholeModel);
    EXPECT_EQ(form->viewState().Center, mesharo::TVec3{});
}

TEST_F(WindowTest, WheelStepsForALayoutPartAndScalesAboutTheCursorOtherwiseNeverThroughZero) {
    // A layout file, one part: steps of 100, through 0.
    open(fixture("three-parts.wrl"));
    for (const auto& [delta, zoom] : std::vector<std::pair<int, double>>{{120, 100.0}, {120, 0.0}, {120, -100.0}}) {
        // The middle of a view 380 wide and high, so that a change of Zoom does not shift the
        // centre.
        sendWheel(form->SimpleWindow1, delta, QPoint(190, 190));
        EXPECT_EQ(form->viewState().Zoom, zoom);
    }
    EXPECT_EQ(form->viewState().Center, mesharo::TVec3{});
    // The whole model: a factor; from a Zoom the steps took below 0 it
    // starts again from the fit.
    form->ToolButton5->click();
    // Zoom stands at -100 here. A factor would keep it negative, so the first notch takes the fit
    // as its starting value: fit / 1.25. Two notches out make fit * 1.25, and two halves inwards
    // lead back to the fit.
    const double fit = mesharo::ModelBoxOf(form->model()).halfDiagonal();
    const struct {
        int delta;
        double zoom;
    } turns[] = {{120, fit / 1.25}, {-240, fit * 1.25}, {60, fit * 1.25}, {60, fit}};
    for (const auto& turn : turns) {
        sendWheel(form->SimpleWindow1, turn.delta, QPoint(190, 190));
        EXPECT_DOUBLE_EQ(form->viewState().Zoom, turn.zoom) << turn.delta;
    }
    // 200 notches would divide by 1.25 to the power of 200, about 2.4e19. The result may be tiny,
    // but must not become 0 or negative.
    for (int notch = 0; notch < 200; ++notch) sendWheel(form->SimpleWindow1, 120, QPoint(190, 190));
    EXPECT_GT(form->viewState().Zoom, 0.0);
    // About the cursor: the model point under it stays under it.
    open(fixture("three-boxes.wrl"));
    const QPoint at(60, 300);
    // Works out the model point under the cursor from the view state: the offset of the pixel's
    // middle from the view's middle, turned into model units and model axes, added to the centre.
    // For (60, 300) in a view of 380 the offset is -129.5 and -110.5 pixels, left of and below the
    // middle; y changes its sign because Qt counts it downwards.
    auto pointUnder = [&] {
        const TViewState& v = form->viewState();
        const int w = form->SimpleWindow1->width(), h = form->SimpleWindow1->height();
        const double unit = mesharo::UnitsPerPixel(v, w, h);
        const mesharo::TVec3 off =
            mesharo::ViewPlaneToModel(v, (at.x() + 0.5 - w / 2.0) * unit, (h / 2.0 - at.y() - 0.5) * unit);
        return mesharo::TVec3{v.Center.x + off.x, v.Center.y + off.y, v.Center.z + off.z};
    };
    const mesharo::TVec3 under = pointUnder();
    const mesharo::TVec3 centre = form->viewState().Center;
    sendWheel(form->SimpleWindow1, 120, at);
    // The cursor is away from the middle, so the centre has to move for the point under it to
    // stay. The check rules out a zoom about the middle.
    EXPECT_NE(form->viewState().Center, centre);
    const mesharo::TVec3 still = pointUnder();
    EXPECT_NEAR(still.x, under.x, 0.02);
    EXPECT_NEAR(still.y, under.y, 0.02);
    EXPECT_NEAR(still.z, under.z, 0.02);
    // Over the listing, about the middle.
    const mesharo::TVec3 kept = form->viewState().Center;
    // Over the listing there is no model point under the cursor, so the turn changes Zoom and
    // leaves the centre where it is.
    sendWheel(form->Memo1->viewport(), 120, QPoint(20, 20));
    EXPECT_EQ(form->viewState().Center, kept);
}

TEST_F(WindowTest, AGrownWindowDrawsALargerViewAtOnce) {
    open(fixture("three-boxes.wrl"));
    ASSERT_TRUE(errors.empty());
    // A general file opens as a whole model; the click goes over to the chosen part, the red one,
    // and F fits it.
    form->ToolButton5->click();  // one box, fitted
    QTest::keyClick(form.get(), Qt::Key_F);
    const qreal ratio = form->SimpleWindow1->devicePixelRatioF();
    form->resize(907, 664);
    QTRY_COMPARE(form->SimpleWindow1->size(), QSize(680, 580));
    // The view has its new size before it has drawn at it, so a short time is left for that
    // drawing.
    QTest::qWait(100);
    const QImage grown = form->SimpleWindow1->grabPicture();
    // 680 by 580 is no longer square; the part must be centred in both directions all the same,
    // and in device pixels.
    EXPECT_EQ(grown.size(), QSize(680, 580) * ratio);
    const QRect part = partRect(grown);
    // Centred both ways; a box is as wide on both sides of its middle.
    EXPECT_NEAR(part.left() + part.right() + 1, grown.width(), 2);
    EXPECT_NEAR(part.top() + part.bottom() + 1, grown.height(), 2);
    EXPECT_GT(hueCount(grown, 0).pure, 50);
}

}  // namespace
