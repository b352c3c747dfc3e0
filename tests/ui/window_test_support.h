#pragma once
// What the window tests share: an error reporter that records instead of
// showing a box, the path of a window fixture, and a shown main window with
// the tests' own file chooser and that reporter. Open and Save work off the
// window's thread: a test waits for their end before it looks.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

#include "ui/error_box.h"
#include "ui/file_chooser.h"
#include "ui/main_window.h"

namespace window_test {

struct ShownError {
    QString text;
    QString detail;
};

class RecordingReporter : public mesharo::ErrorReporter {
public:
    explicit RecordingReporter(std::vector<ShownError>& shown) : m_shown(shown) {}
    void showError(QWidget*, const QString& text, const QString& detail, Dismissed dismissed) override {
        m_shown.push_back({text, detail});
        dismissed();
    }

private:
    std::vector<ShownError>& m_shown;
};

// A fixture whose window takes its file names from a `Chooser` (the test's
// own) and records its error boxes in `errors`.
// A file chooser that answers at once, with what its three questions
// return; nothing (Cancel) unless a test's chooser says otherwise.
class AnsweringChooser : public mesharo::FileChooser {
public:
    virtual std::optional<QString> openPath() { return std::nullopt; }
    virtual std::optional<QString> savePath() { return std::nullopt; }
    virtual std::optional<QString> picturePath() { return std::nullopt; }
    void openFile(QWidget*, Answer answer) final { answer(openPath()); }
    void saveFile(QWidget*, Answer answer) final { answer(savePath()); }
    void savePictureFile(QWidget*, Answer answer) final { answer(picturePath()); }
};

// Waits until the window's commands have ended, an Open that waited for its
// turn included.
inline void waitUntilIdle(const mesharo::TForm1& form) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.working(); }, 240000)) << "the command did not end";
}

template <class Chooser>
class ShownWindow : public ::testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<mesharo::TForm1>();
        auto own = std::make_unique<Chooser>();
        chooser = own.get();
        form->setFileChooser(std::move(own));
        form->setErrorReporter(std::make_unique<RecordingReporter>(errors));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override { form.reset(); }

    uint64_t draws() const { return form->SimpleWindow1->drawCount(); }
    // The Open command for `path`, to its end.
    void open(const QString& path) {
        form->OpenFile(path);
        waitUntilIdle(*form);
    }
    void settle() { waitUntilIdle(*form); }

    std::unique_ptr<mesharo::TForm1> form;
    Chooser* chooser = nullptr;
    std::vector<ShownError> errors;
};

inline QString fixture(const char* name) { return QStringLiteral(MESHARO_TEST_DATA "/ui/") + QLatin1String(name); }

}  // namespace window_test
