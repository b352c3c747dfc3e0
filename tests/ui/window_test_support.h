#pragma once
// What the window tests share: an error reporter that records instead of
// showing a box, the path of a window fixture, and a shown main window with
// the tests' own file chooser and that reporter.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>
#include <memory>
#include <vector>

#include "ui/error_box.h"
#include "ui/main_window.h"

namespace window_test {

struct ShownError {
    QString text;
    QString detail;
};

class RecordingReporter : public TErrorReporter {
public:
    explicit RecordingReporter(std::vector<ShownError>& shown) : m_shown(shown) {}
    void showError(QWidget*, const QString& text, const QString& detail) override { m_shown.push_back({text, detail}); }

private:
    std::vector<ShownError>& m_shown;
};

// A fixture whose window takes its file names from a `Chooser` (the test's
// own) and records its error boxes in `errors`.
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

    std::unique_ptr<mesharo::TForm1> form;
    Chooser* chooser = nullptr;
    std::vector<ShownError> errors;
};

inline QString fixture(const char* name) { return QStringLiteral(MESHARO_TEST_DATA "/ui/") + QLatin1String(name); }

}  // namespace window_test
