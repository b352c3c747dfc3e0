#pragma once
// The main window: the tool bar with Open, Save, Next, the whole-model switch
// and Save picture, the OpenGL view of one part or of the whole model with
// its two turning bars, the name of the shown part, the listing of OpenGL
// calls and the status bar with the file chosen last.
//
// Its event handlers are the whole control flow of the program. Each command
// runs to its end or to its first error; the error ends the command at once,
// is shown in the error box, and the window goes on with whatever state the
// command left (a failed import leaves the listing, the picture, Edit1 and
// the Next button as they were; the parts it had read stay in the model).
//
// Open and Save ask for their file through the chooser, whose dialog answers
// when the user has chosen, and do their reading and writing on a pool
// thread; the window's thread goes on with the next step when the answer or
// the work has come (no event loop of theirs runs inside another). Meanwhile the window keeps drawing
// itself, its controls are disabled (only Esc and the Cancel button of an
// Open act), and an Open asked for meanwhile (a dropped file, the command
// line) waits for its turn. A window closed while an Open works stops that
// Open and closes once it has stopped.
//
// At the first size, 607 x 464, every control sits at a fixed place. The
// window may grow (never below that size) and be maximised: the view then
// takes the extra width and height, the listing the extra height, and the
// bars, the name box and the status bar move along.

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "model/detail.h"
#include "view/gl_view.h"

class QLabel;
class QLineEdit;
class QScrollBar;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class QKeyEvent;
class QWheelEvent;

namespace mesharo {

class ErrorReporter;
class FileChooser;
class ListingView;
class ModelListing;
class TSimpleWindow;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 607;
    static constexpr int kClientHeight = 464;
    // Steps of the mouse wheel: one zoom step per notch of a standard wheel.
    static constexpr int kWheelNotch = 120;
    static constexpr double kZoomStep = 100.0;
    // Ctrl+wheel: Zoom divided (away from the user) or multiplied by this per
    // notch, for sizes the steps of kZoomStep cannot reach.
    static constexpr double kZoomFactor = 1.25;
    // A command still working after this long shows that it is busy.
    static constexpr int kBusyDelayMs = 500;
    // How often the busy bar looks at the progress of the work.
    static constexpr int kProgressPollMs = 50;

    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Where Open and Save get their file names; the file dialogs by default.
    void setFileChooser(std::unique_ptr<FileChooser> chooser);
    // How errors are shown; the message box by default.
    void setErrorReporter(std::unique_ptr<ErrorReporter> reporter);

    // The Open command for a file named without the dialog (the command line,
    // a dropped file): as if the dialog had confirmed `path`. While a command
    // works it waits for its turn, after the Opens asked for before it.
    void OpenFile(const QString& path);
    // True while a command works or an Open waits for its turn.
    bool working() const { return m_busy || !m_queuedOpens.empty(); }

    const mesharo::TModel& model() const { return m_model; }
    // The view's state (SimpleWindow1 owns it).
    const mesharo::TViewState& viewState() const;
    // The path chosen last for Open, empty until then.
    const QString& chosenPath() const { return m_chosenPath; }
    QString statusText() const;
    // True while the status bar shows that a command is working.
    bool busyShown() const;
    QString memoText() const;
    // The warnings of the last Open, one per line ("line N: text"), empty
    // when it had none; the status bar shows their count and lists them in
    // its tooltip.
    QString warningsText() const;
    // True while an Open can be stopped (its Cancel button is shown).
    bool cancelShown() const;
    // The progress bar's value in 0..kProgressSteps, -1 while it shows no
    // measured progress.
    int progressShown() const;
    static constexpr int kProgressSteps = 1000;

    // The controls, by the names the window's users and tests know them by.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* ToolButton1 = nullptr;  // Open
    QToolButton* ToolButton3 = nullptr;  // Save
    QToolButton* ToolButton4 = nullptr;  // Next
    QToolButton* ToolButton5 = nullptr;  // one part / the whole model (checked)
    QToolButton* ToolButton6 = nullptr;  // Save picture
    QStatusBar* StatusBar1 = nullptr;
    ListingView* Memo1 = nullptr;
    TSimpleWindow* SimpleWindow1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;  // turns about X
    QScrollBar* ScrollBar2 = nullptr;  // turns about Y

    // The handlers, one per event of the window.
    void FormCreate();
    void ToolButton1Click();
    void ToolButton3Click();
    void ToolButton4Click();
    // W: one part or the whole model, as the fourth button switches.
    void ToolButton5Click();
    // Save picture: the view's picture, at its size, into a PNG file.
    void ToolButton6Click();
    void Edit1Change(const QString& text);
    void ScrollBar1Change(int position);
    void ScrollBar2Change(int position);
    void FormMouseWheelDown();
    void FormMouseWheelUp();
    // F: what is shown (the part, or the whole model) is centred and fills
    // the view at every angle.
    void FitShownPart();
    // Esc or the Cancel button during an Open: it stops, and the window is
    // left as it was before that Open.
    void CancelOpen();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createControls();
    void placeControls();
    void turnBy(int dx, int dy);
    // Whether the wheel multiplies Zoom: the whole-model mode, a general file.
    bool wheelScales() const;
    void createShortcuts();
    // The steps of Open, each started by the one before it.
    void startOpen(const QString& path);
    void openRead(std::exception_ptr failure);
    void openCancelled();
    void openFailed(std::exception_ptr failure);
    void showOpened();
    void showOpenedView(bool general);
    // The step of Save after the file was written (or was not).
    void saveWritten(std::exception_ptr failure);
    // The work of a command on a pool thread; `then` runs on this thread
    // once it is done, with what it threw (null when nothing).
    void runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> then);
    // A command starts: the controls are disabled, the busy bar waits for
    // kBusyDelayMs (with the Cancel button when the command is an Open,
    // m_open being set first). It ends: they come back, the error (if any)
    // is shown, and once it is closed (commandDone) the window closes or the
    // next Open waiting for its turn starts.
    void beginCommand();
    void endCommand(const std::exception* error = nullptr, const QString& detail = {});
    void commandDone();
    void startQueuedOpen();
    // A command's dialog, counted as its work; `then` gets the answer.
    void askFile(void (FileChooser::*ask)(QWidget*, std::function<void(std::optional<QString>)>),
                 std::function<void(std::optional<QString>)> then);
    void setControlsEnabled(bool enabled);
    void showBusy();
    void followProgress();
    void hideBusy();
    void replaceModel(mesharo::TModel&& model);
    void showFirstPart();
    void scaleZoom(double factor, const QPointF* at = nullptr);
    void showWarnings(const QStringList& warnings);
    void setStatusText(const QString& text);
    // The error box; `dismissed` runs once it is closed.
    void reportError(const std::exception& error, const QString& detail, std::function<void()> dismissed);
    void watchWheel();
    void takeWheel(const QWheelEvent& event);

    mesharo::TModel m_model;
    std::shared_ptr<mesharo::ModelListing> m_shownListing;  // the listing of m_model in the box
    QString m_chosenPath;
    int m_wheelRest = 0;       // wheel rotation not yet worth a whole step
    bool m_general = false;    // the model was read as general VRML97
    bool m_autoWhole = false;  // the whole-model mode came with a general file, not from the user
    QLabel* m_statusLabel = nullptr;
    QWidget* m_busyBar = nullptr;
    QLabel* m_warningLabel = nullptr;
    QToolButton* m_cancelButton = nullptr;
    QStringList m_warnings;
    struct OpenJob;
    // The Open under way, shared with its worker: what the worker fills lives
    // there, not in the window, so a window destroyed meanwhile leaves it
    // nothing to write into.
    std::shared_ptr<OpenJob> m_open;
    std::deque<QString> m_queuedOpens;  // Opens asked for while a command worked
    QFuture<void> m_work;               // the work under way, which the window outlives
    QTimer* m_busyDelay = nullptr;      // shows the busy bar after kBusyDelayMs
    QTimer* m_progressPoll = nullptr;   // the bar follows the work
    bool m_busyCursor = false;
    QPointer<QWidget> m_focusBefore;  // where the keyboard was when the command started
    bool m_closeWhenDone = false;     // the window was closed while a command worked
    bool m_busy = false;              // a command is running; nothing else may start
    QPointer<QWindow> m_wheelWindow;  // the native window whose wheel events zoom
    std::unique_ptr<FileChooser> m_chooser;
    std::unique_ptr<ErrorReporter> m_reporter;
};

}  // namespace mesharo
