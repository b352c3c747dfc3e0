// The window survives every failure of its commands, with real files: an Open
// that fails leaves the listing, the picture, the names and the Next button as
// they were and the next Open works; a Save that fails leaves the target as it
// was, leaves no stray file, skips the redraw, and the next Save works.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/ogl_writer.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "ui/error_box.h"
#include "ui/file_chooser.h"
#include "ui/main_window.h"
#include "view/SimpleWindow.h"
#include "window_test_support.h"

namespace {

using mesharo::test::ReadFile;
using mesharo::test::ScratchFolder;
using mesharo::test::WriteFile;

namespace fs = std::filesystem;
using namespace std::string_literals;

// Answers each dialog with the next path, after running what must happen
// between the dialog and the command (a file that goes away meanwhile).
class ScriptedChooser : public window_test::AnsweringChooser {
public:
    struct Answer {
        QString path;
        std::function<void()> meanwhile;
    };
    // Answers are used up from the front, one for each dialog, so a test queues them in the order
    // of its clicks.
    std::deque<Answer> opens;
    std::deque<Answer> saves;

    std::optional<QString> openPath() override { return take(opens); }
    std::optional<QString> savePath() override { return take(saves); }

private:
    // With nothing queued the dialog gives no path at all. Otherwise the answer leaves the queue
    // before its callback runs, and the path is returned only after the callback has finished, so
    // the command meets the disk as the callback left it.
    static std::optional<QString> take(std::deque<Answer>& queue) {
        if (queue.empty()) return std::nullopt;
        Answer answer = std::move(queue.front());
        queue.pop_front();
        if (answer.meanwhile) answer.meanwhile();
        return answer.path;
    }
};

using window_test::fixture;
using window_test::RecordingReporter;
using window_test::ShownError;
using window_test::ShownWindow;

// One part with `triangles` triangles over four points: its OGL file is
// 5 + 146 + 5 + 120 * triangles bytes.
std::string modelWithTriangles(int triangles) {
    std::string text =
        "\tappearance DEF Big Appearance {\n"
        "\t\t\tdiffuseColor 0.8 0.4 0\n\t\t\tspecularColor 0 0 0\n\t\t\temissiveColor 0 0 0\n"
        "\t\t\tambientIntensity 0.2\n\t\t\tshininess 0.1\n\t\t\ttransparency 0\n"
        "\t\t\tpoint [\n\t\t\t\t0 0 0,\n\t\t\t\t1 0 0,\n\t\t\t\t1 1 0,\n\t\t\t\t0 1 0\n\t\t\t]\n"
        "\t\t\tvector [\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1,\n\t\t\t\t0 0 1\n\t\t\t]\n"
        "\t\tcoordIndex [\n";
    // The last triangle goes without the comma that separates the others. All of them use points
    // 0, 1 and 2, so only their number changes the size of the saved file.
    for (int t = 0; t < triangles; ++t) text += t + 1 < triangles ? "\t\t\t0, 1, 2, -1,\n" : "\t\t\t0, 1, 2, -1\n";
    return text + "\t\t]\n";
}

// Files in `dir` other than those named.
std::vector<std::string> strayFiles(const fs::path& dir, const std::vector<std::string>& expected) {
    // Looks at the direct entries of the folder only, subfolders included by name. A temporary
    // file that a Save left beside its target shows up here.
    std::vector<std::string> stray;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) stray.push_back(name);
    }
    return stray;
}

class FailureTest : public ShownWindow<ScriptedChooser> {
protected:
    void clickOpen(const QString& path, std::function<void()> meanwhile = {}) {
        chooser->opens.push_back({path, std::move(meanwhile)});
        QTest::mouseClick(form->ToolButton1, Qt::LeftButton);
        settle();
    }
    void clickSave(const fs::path& path, std::function<void()> meanwhile = {}) {
        chooser->saves.push_back({QString::fromStdString(path.string()), std::move(meanwhile)});
        QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
        settle();
    }

    // A window that has read three parts and shows part 1 under a name the user typed.
    void prepareThreeParts() {
        clickOpen(fixture("three-parts.wrl"));
        QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
        // The typed name marks the state: were a failed Open to fill the box again from the model,
        // "keel" would be gone.
        form->Edit1->setText(QStringLiteral("keel"));
        ASSERT_TRUE(errors.empty());
        ASSERT_EQ(form->viewState().ShownDetail, 1);
    }
};

// ---------------------------------------------------------------- Open

TEST_F(FailureTest, EveryFailedOpenLeavesTheWindowAsItWasAndTheNextOpenWorks) {
    const ScratchFolder dir;
    const fs::path vanishing = dir / "vanishing.wrl";
    WriteFile(dir / "plain.wrl", "x");
    WriteFile(dir / "long-junk.wrl", "\tappearance DEF R Appearance {\n\t\t\tpoint [\n\t\t\t\t0 0 " +
                                         std::string(std::size_t{2} << 20, '#') + "\n");
    const fs::path fifo = dir / "fifo.wrl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);

    struct Case {
        const char* what;
        fs::path path;
        std::function<void()> meanwhile;
        QString text;
        QString detail;
    };
    const Case cases[] = {
        {"a folder",
         dir,
         {},
         QString::fromStdString(dir.string()) + QStringLiteral(" is a folder, not a model file."),
         QStringLiteral("Файл ") + QString::fromStdString(dir.path().filename().string())},
        {"a device whose reads never end",
         "/dev/zero",
         {},
         QStringLiteral("File access denied."),
         QStringLiteral("Файл zero")},
        {"a FIFO without a writer", fifo, {}, QStringLiteral("File access denied."), QStringLiteral("Файл fifo.wrl")},
        {"a file deleted between the dialog and the read", vanishing,
         [&] {
             WriteFile(vanishing, "chosen");
             fs::remove(vanishing);
         },
         QStringLiteral("File not found."), QStringLiteral("Файл vanishing.wrl")},
        {"a path through a file",
         dir / "plain.wrl" / "x.wrl",
         {},
         QStringLiteral("Invalid filename."),
         QStringLiteral("Файл x.wrl")},
        {"a piece of 2 MiB",
         dir / "long-junk.wrl",
         {},
         QStringLiteral("'") + QString(256, QLatin1Char('#')) +
             QStringLiteral("...' is not a valid floating point value."),
         QStringLiteral("Файл long-junk.wrl, строка 3")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        form.reset();
        SetUp();
        prepareThreeParts();
        const QString listing = form->memoText();
        const QImage picture = form->SimpleWindow1->grabPicture();
        const uint64_t before = draws();

        const QString path = QString::fromStdString(c.path.string());
        clickOpen(path, c.meanwhile);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.text);
        EXPECT_EQ(errors[0].detail, c.detail);
        EXPECT_EQ(form->statusText(), path);
        EXPECT_EQ(form->memoText(), listing);
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("keel"));
        EXPECT_TRUE(form->ToolButton4->isEnabled());
        EXPECT_EQ(form->viewState().ShownDetail, 1);
        EXPECT_EQ(draws(), before);
        EXPECT_EQ(form->SimpleWindow1->grabPicture(), picture);

        clickOpen(fixture("one-part.wrl"));
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(form->model().DetailCount, 1);
        EXPECT_EQ(form->model().Details[0].Name, "Name0");
        EXPECT_EQ(form->viewState().ShownDetail, 0);
        EXPECT_EQ(draws(), before + 1);
        EXPECT_TRUE(form->memoText().startsWith(listing));
        EXPECT_GT(form->memoText().size(), listing.size());
    }
}

// What is no model is refused before anything is read: the error box names
// what the file is, and the window keeps its model, listing, picture, names
// and status bar, so that Save still writes the model that was open.
TEST_F(FailureTest, AFileThatIsNoModelIsRefusedAndTheWindowKeepsItsModel) {
    const ScratchFolder dir;
    struct Case {
        const char* file;
        const char* text;  // the box's period rule adds none after ")"
    };
    const Case cases[] = {
        {"empty.wrl", "the file is empty."},
        {"png-image.wrl", "not a VRML97 file (a PNG image)"},
        {"jpeg-image.wrl", "not a VRML97 file (a JPEG image)"},
        // A GLB and a STEP file go to their readers, which refuse these
        // two with their reasons and read nothing; the binary STL is read
        // (the window's test of STEP files opens it).
        {"gltf-binary.wrl", "the glTF file cannot be read: GLTF: No scene."},
        {"step-file.wrl", "the STEP file cannot be read: it holds no shape."},
        {"zip-archive.wrl", "not a VRML97 file (a ZIP archive)"},
        {"nul-bytes.wrl", "not a VRML97 file (it holds NUL bytes)"},
        {"obj-text.wrl", "not a VRML97 file (no #VRML header)"},
        {"proto-without-header.wrl", "not a VRML97 file (no #VRML header)"},
    };
    prepareThreeParts();
    const std::string expected = [&] {
        mesharo::TModel named = form->model();
        return mesharo::OglBytes(named);
    }();
    const QString status = form->statusText();
    const QString listing = form->memoText();
    const QImage picture = form->SimpleWindow1->grabPicture();
    const uint64_t before = draws();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        errors.clear();
        clickOpen(QStringLiteral(MESHARO_TEST_DATA "/not-a-model/") + QLatin1String(c.file));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(errors[0].detail, QStringLiteral("Файл ") + QLatin1String(c.file));
        EXPECT_EQ(form->statusText(), status);
        EXPECT_EQ(form->memoText(), listing);
        EXPECT_EQ(form->model().DetailCount, 3);
        EXPECT_EQ(form->Edit1->text(), QStringLiteral("keel"));
        EXPECT_EQ(form->viewState().ShownDetail, 1);
        EXPECT_EQ(draws(), before);
        EXPECT_EQ(form->SimpleWindow1->grabPicture(), picture);
    }
    errors.clear();
    clickSave(dir / "kept.ogl");
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(ReadFile(dir / "kept.ogl"), expected);
}

// Numbers the importer takes but a float cannot hold, and parts that are a
// point or nothing at all: the view draws them (or nothing) and goes on.
TEST_F(FailureTest, ExtremeCoordinatesAreDrawnAndTheNextOpenWorks) {
    const ScratchFolder dir;
    const std::string lists =
        "\t\t\tvector [\n\t\t\t\t0 0 1,\n\t\t\t\t1e300 0 0,\n\t\t\t\t0 0 0\n\t\t\t]\n"
        "\t\tcoordIndex [\n\t\t\t0, 1, 2, -1,\n\t\t\t1, 2, 0, -1,\n\t\t\t2, 2, 2, -1\n\t\t]\n";
    std::string text;
    const char* corners[] = {"1e300 -1e300 0,\n\t\t\t\t1e-300 1e38 -3.5e38,\n\t\t\t\t0 0 1e308",
                             "0 0 0,\n\t\t\t\t0 0 0,\n\t\t\t\t0 0 0",
                             "1e30 1e30 1e30,\n\t\t\t\t-1e30 -1e30 -1e30,\n\t\t\t\t1 1 1"};
    for (int part = 0; part < 3; ++part) {
        text += "\tappearance DEF P" + std::to_string(part) + " Appearance {\n\t\t\tpoint [\n\t\t\t\t" + corners[part] +
                "\n\t\t\t]\n" + lists;
    }
    WriteFile(dir / "extremes.wrl", text);
    clickOpen(QString::fromStdString((dir / "extremes.wrl").string()));
    ASSERT_TRUE(errors.empty()) << errors[0].text.toStdString();
    ASSERT_EQ(form->model().DetailCount, 3);
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
        form->ScrollBar1->setValue(45 * i);
        (void)form->SimpleWindow1->grabPicture();
    }
    for (int notch = 0; notch < 3; ++notch) form->FormMouseWheelUp();
    (void)form->SimpleWindow1->grabPicture();
    EXPECT_TRUE(errors.empty());

    clickOpen(fixture("one-part.wrl"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->model().DetailCount, 1);
    EXPECT_EQ(form->viewState().ShownDetail, 0);
}

// ---------------------------------------------------------------- closing

// A window closed while an Open reads stops that Open (the model stays) and
// closes once it has stopped; one destroyed meanwhile leaves the worker
// nothing to write into; one destroyed while it saves ends the file first.
TEST_F(FailureTest, AWindowClosedOrDestroyedWhileItWorksEndsTheWorkSafely) {
    const ScratchFolder dir;
    const fs::path big = dir / "big.wrl";
    WriteFile(big, modelWithTriangles(200000));
    prepareThreeParts();

    form->OpenFile(QString::fromStdString(big.string()));
    form->close();
    settle();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->model().DetailCount, 3);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("keel"));

    form.reset();
    SetUp();
    form->OpenFile(QString::fromStdString(big.string()));
    form.reset();
    QThreadPool::globalInstance()->waitForDone();

    SetUp();
    clickOpen(QString::fromStdString(big.string()));
    ASSERT_TRUE(errors.empty());
    chooser->saves.push_back({QString::fromStdString((dir / "big.ogl").string()), {}});
    QTest::mouseClick(form->ToolButton3, Qt::LeftButton);
    form.reset();
    EXPECT_EQ(ReadFile(dir / "big.ogl").size(), 5u + 146u + 5u + 120u * 200000u);
}

// ---------------------------------------------------------------- Save

TEST_F(FailureTest, EveryFailedSaveLeavesTheTargetIntactAndTheNextSaveWorks) {
    const ScratchFolder dir;
    prepareThreeParts();
    const std::string expected = [&] {
        mesharo::TModel named = form->model();
        return mesharo::OglBytes(named);
    }();
    const std::string old_bytes = "the file saved last time";

    struct Case {
        const char* what;
        fs::path folder;
        std::function<bool(const fs::path& folder, const fs::path& target)> prepare;  // false: cannot be made here
        std::function<void(const fs::path& folder, const fs::path& target)> undo;
        QString text;
    };
    const Case cases[] = {
        {"a read-only target", dir / "read-only-target",
         [&](const fs::path&, const fs::path& target) {
             WriteFile(target, old_bytes);
             fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return true;
         },
         [](const fs::path&, const fs::path& target) { fs::permissions(target, fs::perms::owner_all); },
         QStringLiteral("File access denied.")},
        {"a folder as target",
         dir / "folder-target",
         [&](const fs::path&, const fs::path& target) {
             fs::create_directories(target);
             WriteFile(target / "inside.txt", old_bytes);
             return true;
         },
         {},
         QStringLiteral("File access denied.")},
        // Root writes into any folder whatever its permission bits, but not
        // into one marked immutable.
        {"a folder that may not be written", dir / "locked-folder",
         [&](const fs::path& folder, const fs::path& target) {
             WriteFile(target, old_bytes);
             if (::geteuid() != 0) {
                 fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
                 return true;
             }
             return std::system(("chattr +i '" + folder.string() + "' 2>/dev/null").c_str()) == 0;
         },
         [](const fs::path& folder, const fs::path&) {
             if (::geteuid() == 0)
                 (void)std::system(("chattr -i '" + folder.string() + "' 2>/dev/null").c_str());
             else
                 fs::permissions(folder, fs::perms::owner_all);
         },
         QStringLiteral("File access denied.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(c.folder);
        const fs::path target = c.folder / "model.ogl";
        if (!c.prepare(c.folder, target)) {
            std::printf("[ skipped  ] %s: cannot be made on this machine\n", c.what);
            continue;
        }
        const std::string before_bytes = fs::is_directory(target) ? std::string() : ReadFile(target);
        const uint64_t before = draws();
        clickSave(target);
        if (c.undo) c.undo(c.folder, target);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.text);
        EXPECT_TRUE(errors[0].detail.isEmpty());
        EXPECT_EQ(draws(), before);
        if (fs::is_directory(target)) {
            EXPECT_EQ(ReadFile(target / "inside.txt"), old_bytes);
        } else {
            EXPECT_EQ(ReadFile(target), before_bytes);
        }
        EXPECT_EQ(strayFiles(c.folder, {"model.ogl"}), std::vector<std::string>{});

        // The same window saves again, over the same name once it may.
        const fs::path good = fs::is_directory(target) ? c.folder / "model-2.ogl" : target;
        clickSave(good);
        EXPECT_EQ(errors.size(), 1u);
        EXPECT_EQ(ReadFile(good), expected);
        EXPECT_EQ(draws(), before + 1);
        errors.clear();
    }
}

// A name typed with a character Windows-1251 lacks: Save says which part and
// which character, and writes nothing; the name stays for the user to mend.
TEST_F(FailureTest, ASaveOfANameTheOglFileCannotHoldWritesNothing) {
    const ScratchFolder dir;
    prepareThreeParts();
    form->Edit1->setText(QStringLiteral("日本"));
    const fs::path target = dir / "model.ogl";
    const std::string old_bytes = "the file saved last time";
    WriteFile(target, old_bytes);
    const uint64_t before = draws();
    clickSave(target);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("Part 1 is named \"日本\": the OGL file stores names in Windows-1251, "
                                             "which has no \"日\" (U+65E5)"));
    EXPECT_EQ(draws(), before);
    EXPECT_EQ(ReadFile(target), old_bytes);
    EXPECT_EQ(strayFiles(dir, {"model.ogl"}), std::vector<std::string>{});
    EXPECT_EQ(form->model().Details[1].Name, "日本");

    form->Edit1->setText(QStringLiteral("Крыло"));
    clickSave(target);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(ReadFile(target).substr(5 + 2 * 3 + 5, 5), "\xCA\xF0\xFB\xEB\xEE");  // after Name0: Крыло in Windows-1251
}

// A disk that runs full while the file is written: a small tmpfs, where the
// machine lets the test mount one.
TEST_F(FailureTest, ASaveOntoAFullDiskLeavesTheTargetIntactAndTheNextSaveWorks) {
    const ScratchFolder dir;
    const fs::path small = dir / "small-disk";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    // Declared after dir and so destroyed before it, also when an ASSERT leaves the test: the disk
    // is unmounted before ScratchFolder deletes the folder it was mounted on. MNT_DETACH lets this
    // succeed even while a file there is still open.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{small};

    // 5 + 146 + 5 + 120 * 1000 bytes: twice what the disk holds.
    const fs::path model = dir / "big.wrl";
    // The model lies outside the small disk, which then holds nothing but the target.
    WriteFile(model, modelWithTriangles(1000));
    clickOpen(QString::fromStdString(model.string()));
    ASSERT_TRUE(errors.empty());
    // 40000 of the disk's 65536 bytes are taken, leaving about 25000. The new file needs 120156,
    // so it cannot fit beside the old one, nor in its place.
    const std::string old_bytes(40000, 'o');
    const fs::path target = small / "model.ogl";
    WriteFile(target, old_bytes);
    ASSERT_EQ(ReadFile(target), old_bytes);

    const uint64_t before = draws();
    clickSave(target);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("Disk full."));
    EXPECT_EQ(draws(), before);
    // Opening the target for overwriting would already have emptied it when the disk ran full; the
    // old bytes survive only if the new ones are written elsewhere first.
    EXPECT_EQ(ReadFile(target), old_bytes);
    EXPECT_EQ(strayFiles(small, {"model.ogl"}), std::vector<std::string>{});

    // The next save, to a disk with room, writes the whole file.
    const fs::path elsewhere = dir / "model.ogl";
    clickSave(elsewhere);
    EXPECT_EQ(errors.size(), 1u);
    // 120156 bytes: the same model that did not fit is complete, so the failed Save lost none of
    // it.
    EXPECT_EQ(ReadFile(elsewhere).size(), 5u + 146u + 5u + 120u * 1000u);
    EXPECT_EQ(draws(), before + 1);
}

}  // namespace
