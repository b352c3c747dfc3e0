#pragma once
// What the window tests share: an error reporter that records instead of
// showing a box, and the path of a window fixture.

#include <QString>
#include <vector>

#include "ui/error_box.h"

namespace window_test {

struct ShownError {
    QString text;
    QString detail;
};

class RecordingReporter : public TErrorReporter {
public:
    explicit RecordingReporter(std::vector<ShownError>& shown) : m_shown(shown) {}
    void showError(QWidget*, const QString& text, const QString& detail) override {
        m_shown.push_back({text, detail});
    }

private:
    std::vector<ShownError>& m_shown;
};

inline QString fixture(const char* name) { return QStringLiteral(MESHARO_TEST_DATA "/ui/") + QLatin1String(name); }

}  // namespace window_test
