// Pictures of the view: the window's Save picture button, and the
// converter's --picture drawn with no display at all, which must give the
// window's very pixels for the same state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/scratch_folder.h"
#include "ui/file_chooser.h"
#include "ui/main_window.h"
#include "view/SimpleWindow.h"
#include "window_test_support.h"

namespace {

using mesharo::test::RunProgram;
using mesharo::test::ScratchFolder;
using window_test::fixture;

class PictureChooser : public window_test::AnsweringChooser {
public:
    std::deque<QString> pictures;
    std::optional<QString> picturePath() override {
        if (pictures.empty()) return std::nullopt;
        QString path = pictures.front();
        pictures.pop_front();
        return path;
    }
};

class PictureTest : public window_test::ShownWindow<PictureChooser> {
protected:
    // The converter as it runs on a machine with no display.
    static mesharo::test::ProgramRun convertWithoutDisplay(std::vector<std::string> args) {
        args.insert(args.begin(), {"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", MESHARO_CONVERT});
        return RunProgram(args);
    }
    QImage windowPicture() { return form->SimpleWindow1->grabPicture().convertToFormat(QImage::Format_RGB32); }
};

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

TEST_F(PictureTest, SavePictureWritesTheViewAsPngAndCancelWritesNothing) {
    const ScratchFolder scratch;
    open(fixture("three-boxes.wrl"));
    ASSERT_TRUE(errors.empty());
    const QString path = QString::fromStdString((scratch / "view.png").string());
    form->ToolButton6->click();  // cancelled
    EXPECT_FALSE(std::filesystem::exists(scratch / "view.png"));
    chooser->pictures.push_back(path);
    form->ToolButton6->click();
    const QImage saved(path, "PNG");
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(differingPixels(saved.convertToFormat(QImage::Format_RGB32), windowPicture()), 0);
    // A folder that is not there: the error box, nothing else.
    chooser->pictures.push_back(QString::fromStdString((scratch / "missing" / "view.png").string()));
    form->ToolButton6->click();
    ASSERT_EQ(errors.size(), 1u);
}

// The same state both ways, to the pixel: the converter's context is
// Mesa's software renderer as the window's is under Xvfb, with the same
// formats (8-bit RGBA, 24-bit depth, one sample), so no tolerance is needed.
TEST_F(PictureTest, TheHeadlessPictureIsTheWindowsPictureOfTheSameState) {
    const ScratchFolder scratch;
    const int side = form->SimpleWindow1->grabPicture().width();
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    // One part of a general file, fitted to it: W, then Next to part 1.
    open(fixture("three-boxes.wrl"));
    ASSERT_TRUE(errors.empty());
    form->ToolButton5->click();
    form->ScrollBar1->setValue(30);
    form->ScrollBar2->setValue(40);
    form->ToolButton4->click();
    ASSERT_EQ(form->viewState().ShownDetail, 1);
    const std::string partFile = (scratch / "part.png").string();
    const auto part = convertWithoutDisplay({std::string(MESHARO_TEST_DATA "/ui/three-boxes.wrl"), "--picture",
                                             partFile, "--picture-size", size, "--angles", "30,40", "--part", "1"});
    ASSERT_EQ(part.exit_code, 0) << part.err;
    EXPECT_EQ(differingPixels(QImage(QString::fromStdString(partFile)).convertToFormat(QImage::Format_RGB32),
                              windowPicture()),
              0);

    // The whole model of a one-part file: W and F in the window.
    open(fixture("one-part.wrl"));
    ASSERT_TRUE(errors.empty());
    form->ToolButton5->click();
    ASSERT_TRUE(form->viewState().WholeModel);
    form->ScrollBar1->setValue(200);
    form->ScrollBar2->setValue(75);
    form->FitShownPart();
    const std::string wholeFile = (scratch / "whole.png").string();
    const auto whole = convertWithoutDisplay({std::string(MESHARO_TEST_DATA "/ui/one-part.wrl"), "--picture", wholeFile,
                                              "--picture-size", size, "--angles", "200,75"});
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    const QImage headless = QImage(QString::fromStdString(wholeFile)).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(differingPixels(headless, windowPicture()), 0);
    // Not merely the background.
    EXPECT_NE(headless.pixel(side / 2, side / 2), headless.pixel(0, 0));
}

TEST_F(PictureTest, OutDirGivesEveryInputItsPictureBesideItsOtherOutputs) {
    const ScratchFolder scratch;
    const std::string dir = (scratch / "out").string();
    const auto run = convertWithoutDisplay({std::string(MESHARO_TEST_DATA "/ui/three-boxes.wrl"),
                                            std::string(MESHARO_TEST_DATA "/ui/one-part.wrl"), "--out-dir", dir,
                                            "--picture", "--picture-size", "64x48"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const char* stem : {"three-boxes", "one-part"}) {
        SCOPED_TRACE(stem);
        const std::filesystem::path base = std::filesystem::path(dir) / stem;
        EXPECT_TRUE(std::filesystem::exists(base.string() + ".ogl"));
        const QImage picture(QString::fromStdString(base.string() + ".png"));
        EXPECT_EQ(picture.size(), QSize(64, 48));
    }
    // A part the model lacks fails that input only.
    const auto missing = convertWithoutDisplay(
        {std::string(MESHARO_TEST_DATA "/ui/one-part.wrl"), "--picture", (scratch / "p.png").string(), "--part", "3"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("there is no part 3 (the model has 1)"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "p.png"));
}

}  // namespace
