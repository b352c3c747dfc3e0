#pragma once
// How the window tells the user that a command failed: one message box
// captioned "Mesharo" with the error icon and an OK button. The text is the
// error's own message, closed with a period by one fixed rule; an import
// error adds a smaller second line saying where in which file it stopped.
//
// The box is shown through an ErrorReporter so that the window can be driven
// without a person: tests put in a reporter that records what would be shown.

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QMessageBox;
class QWidget;

namespace mesharo {

// The message as the box shows it: a "." is appended unless the message is
// empty or already ends with "." or with a character that sorts before "."
// (a blank, "!", ",", "-", a control character ...). Characters compare as
// unsigned bytes, so a message ending in a letter of any script gets the
// period.
std::string WithClosingPeriod(std::string_view message);

// The error's text as Qt shows it. Every message is UTF-8: the readers
// decode what they quote of a file when they throw (model/errors.h).
QString MessageText(std::string_view message);

// Shows an error to the user and returns at once; `dismissed` runs on the
// window's thread once the user has closed it (a reporter without a person
// may run it before returning).
class ErrorReporter {
public:
    using Dismissed = std::function<void()>;
    virtual ~ErrorReporter() = default;
    // text: the full message (period rule applied); detail: the smaller
    // second line, empty when there is none.
    virtual void showError(QWidget* parent, const QString& text, const QString& detail, Dismissed dismissed) = 0;
};

// The real box, modal over `parent` while it shows (the event loop goes on;
// none runs inside it). A box whose parent goes first goes with it, and
// `dismissed` never runs.
class MessageBoxReporter : public ErrorReporter {
public:
    void showError(QWidget* parent, const QString& text, const QString& detail, Dismissed dismissed) override;
};

// The box MessageBoxReporter shows: title "Mesharo",
// critical icon, one OK button, `text`, and `detail` in a smaller font below.
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text, const QString& detail);

}  // namespace mesharo
