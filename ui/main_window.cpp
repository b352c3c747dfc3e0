#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include "export/gl_listing.h"
#include "export/ogl_writer.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "read/read_model.h"
#include "ui/error_box.h"
#include "ui/file_chooser.h"
#include "ui/icons.h"
#include "ui/listing_view.h"
#include "view/SimpleWindow.h"
#include "view/view_geometry.h"

namespace {

constexpr int kButtonSide = 23;

// The names of the files the program reads, as the Open dialog's "Все
// модели" filter lists them.
bool readableModelName(const QString& path) {
    for (const std::string& suffix : mesharo::ModelFileSuffixes()) {
        if (path.endsWith(QString::fromStdString(suffix), Qt::CaseInsensitive)) return true;
    }
    return false;
}

// The file of a drag that the window opens: the first local model file.
std::optional<QString> droppedModel(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (readableModelName(path)) return path;
    }
    return std::nullopt;
}

QString counted(std::size_t count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

// The window's first place, or, where that would put part of it off the
// screen (a small screen, a scale factor of 2), the nearest place on it.
void placeOnScreen(QWidget& window) {
    QPoint at(210, 122);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        const QSize size = window.frameSize().expandedTo(window.size());
        at.setX(std::max(room.left(), std::min(at.x(), room.right() + 1 - size.width())));
        at.setY(std::max(room.top(), std::min(at.y(), room.bottom() + 1 - size.height())));
    }
    window.move(at);
}

// A position of a turning bar after a turn by `degrees`, within 0..360.
int wrappedAngle(int position, int degrees) {
    const int turned = (position + degrees % 360 + 360) % 360;
    return turned;
}

// The file name handed to the core: the bytes the file system knows it by.
std::string corePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

namespace mesharo {

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), m_chooser(std::make_unique<DialogFileChooser>()),
      m_reporter(std::make_unique<MessageBoxReporter>()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Mesharo"));
    setWindowIcon(PictureIcon(Pictogram::Program));
    setMinimumSize(kClientWidth, kClientHeight);
    resize(kClientWidth, kClientHeight);
    placeOnScreen(*this);
    setAcceptDrops(true);
    createControls();
    createShortcuts();
    // A model file dropped on the listing or the name box is opened, not
    // pasted as text: watch the drags on their way to those two.
    Memo1->viewport()->installEventFilter(this);
    Edit1->installEventFilter(this);
    FormCreate();
}

// A window destroyed while its command works: an Open is stopped, and the
// work (which may read the window's model) ends before the model goes.
TForm1::~TForm1() {
    CancelOpen();
    m_work.waitForFinished();
}

void TForm1::createControls() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setGeometry(0, 0, kClientWidth, 29);
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFocusPolicy(Qt::NoFocus);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);

    // The buttons sit at fixed places on the bar, not where the bar's own
    // layout would put them.
    auto makeButton = [this](const char* name, int left, Pictogram picture, const QString& tip) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(QLatin1String(name));
        button->setGeometry(left, 2, kButtonSide, kButtonSide);
        button->setIcon(PictureIcon(picture));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(tip);
        return button;
    };
    ToolButton1 = makeButton("ToolButton1", 0, Pictogram::OpenFolder, QStringLiteral("Открыть файл..."));
    ToolButton3 = makeButton("ToolButton3", 23, Pictogram::Diskette, QStringLiteral("Сохранить..."));
    ToolButton4 = makeButton("ToolButton4", 46, Pictogram::NextArrow, QStringLiteral("Следующая деталь"));
    ToolButton4->setEnabled(false);
    ToolButton5 = makeButton("ToolButton5", 69, Pictogram::WholeModel, QStringLiteral("Показать всю модель"));
    ToolButton5->setCheckable(true);
    ToolButton6 = makeButton("ToolButton6", 92, Pictogram::Picture, QStringLiteral("Сохранить изображение…"));

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setGeometry(0, 445, kClientWidth, 19);
    StatusBar1->setSizeGripEnabled(false);
    // One text across the whole bar. A label that asks for no width of its
    // own, so that a long path is cut at the edge instead of widening the bar.
    m_statusLabel = new QLabel(StatusBar1);
    m_statusLabel->setObjectName(QStringLiteral("StatusBar1Text"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusLabel->setMinimumWidth(0);
    StatusBar1->addWidget(m_statusLabel, 1);
    auto* busy_bar = new QProgressBar(StatusBar1);
    busy_bar->setObjectName(QStringLiteral("StatusBar1Busy"));
    busy_bar->setRange(0, 0);  // working, for an unknown while
    busy_bar->setTextVisible(false);
    busy_bar->setFixedSize(100, 12);
    // The warnings of the last Open: their count here, the list in the
    // tooltip, so that none needs a box of its own.
    m_warningLabel = new QLabel(StatusBar1);
    m_warningLabel->setObjectName(QStringLiteral("StatusBar1Warnings"));
    m_warningLabel->setTextFormat(Qt::PlainText);
    StatusBar1->addPermanentWidget(m_warningLabel);
    m_warningLabel->hide();
    StatusBar1->addPermanentWidget(busy_bar);
    busy_bar->hide();
    m_busyBar = busy_bar;
    m_cancelButton = new QToolButton(StatusBar1);
    m_cancelButton->setObjectName(QStringLiteral("StatusBar1Cancel"));
    m_cancelButton->setText(QStringLiteral("Отмена"));
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->setAutoRaise(true);
    m_cancelButton->setFixedHeight(17);
    StatusBar1->addPermanentWidget(m_cancelButton);
    m_cancelButton->hide();
    connect(m_cancelButton, &QToolButton::clicked, this, &TForm1::CancelOpen);
    m_busyDelay = new QTimer(this);
    m_busyDelay->setSingleShot(true);
    connect(m_busyDelay, &QTimer::timeout, this, &TForm1::showBusy);
    m_progressPoll = new QTimer(this);
    connect(m_progressPoll, &QTimer::timeout, this, &TForm1::followProgress);

    // Editable, wrapping, with both scroll bars; Tab moves on to the next
    // control instead of typing a tab.
    Memo1 = new ListingView(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(408, 64, 185, 369);
    Memo1->setToolTip(QStringLiteral("Кодировка файла *.OGL"));

    SimpleWindow1 = new TSimpleWindow(this);
    SimpleWindow1->setObjectName(QStringLiteral("SimpleWindow1"));
    SimpleWindow1->setGeometry(0, 32, TSimpleWindow::kSide, TSimpleWindow::kSide);
    // A click gives it the keyboard (F, W and the arrows of the bars reach
    // the window from there); Tab passes it by, as before.
    SimpleWindow1->setFocusPolicy(Qt::ClickFocus);
    // Its hint is never shown as a tooltip; screen readers may still use it.
    SimpleWindow1->setAccessibleName(QStringLiteral("Изображение детали"));
    // The view reads the window's model at its drawings. The model is only
    // ever replaced in place, on this thread, so the view keeps seeing it.
    SimpleWindow1->setModel(&m_model);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(408, 32, 185, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    Edit1->setText(QStringLiteral("Name0"));
    Edit1->setToolTip(QStringLiteral("Имя текущей детали"));

    auto makeBar = [this](const char* name, Qt::Orientation orientation, QRect where) {
        auto* bar = new QScrollBar(orientation, this);
        bar->setObjectName(QLatin1String(name));
        bar->setGeometry(where);
        bar->setRange(0, 360);
        bar->setValue(0);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setFocusPolicy(Qt::StrongFocus);
        bar->setToolTip(QStringLiteral("Поворот"));
        return bar;
    };
    ScrollBar1 = makeBar("ScrollBar1", Qt::Horizontal, QRect(0, 416, 385, 16));
    ScrollBar2 = makeBar("ScrollBar2", Qt::Vertical, QRect(384, 32, 16, 385));

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, ScrollBar1);
    setTabOrder(ScrollBar1, ScrollBar2);
    Memo1->setFocus(Qt::OtherFocusReason);

    connect(ToolButton1, &QToolButton::clicked, this, &TForm1::ToolButton1Click);
    connect(ToolButton3, &QToolButton::clicked, this, &TForm1::ToolButton3Click);
    connect(ToolButton4, &QToolButton::clicked, this, &TForm1::ToolButton4Click);
    connect(ToolButton5, &QToolButton::clicked, this, &TForm1::ToolButton5Click);
    connect(ToolButton6, &QToolButton::clicked, this, &TForm1::ToolButton6Click);
    connect(SimpleWindow1, &TSimpleWindow::turnRequested, this, &TForm1::turnBy);
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(ScrollBar1, &QScrollBar::valueChanged, this, &TForm1::ScrollBar1Change);
    connect(ScrollBar2, &QScrollBar::valueChanged, this, &TForm1::ScrollBar2Change);
}

// Every control at its place for the window's size: at the first size the
// places of createControls, beyond it the view takes the extra width and
// height, the listing the extra height.
void TForm1::placeControls() {
    const int dw = std::max(0, width() - kClientWidth), dh = std::max(0, height() - kClientHeight);
    ToolBar1->setGeometry(0, 0, kClientWidth + dw, 29);
    StatusBar1->setGeometry(0, 445 + dh, kClientWidth + dw, 19);
    Memo1->setGeometry(408 + dw, 64, 185, 369 + dh);
    SimpleWindow1->setGeometry(0, 32, TSimpleWindow::kSide + dw, TSimpleWindow::kSide + dh);
    Edit1->setGeometry(408 + dw, 32, 185, 21);
    ScrollBar1->setGeometry(0, 416 + dh, 385 + dw, 16);
    ScrollBar2->setGeometry(384 + dw, 32, 16, 385 + dh);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (SimpleWindow1 != nullptr) placeControls();
}

void TForm1::createShortcuts() {
    // Keys for the tool bar's commands. They act like a click on the button
    // (nothing while it is disabled) and move no focus.
    auto bind = [this](const QKeySequence& keys, QToolButton* button) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_O), ToolButton1);
    bind(QKeySequence(Qt::CTRL | Qt::Key_S), ToolButton3);
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), ToolButton4);
}

void TForm1::setFileChooser(std::unique_ptr<FileChooser> chooser) { m_chooser = std::move(chooser); }

void TForm1::setErrorReporter(std::unique_ptr<ErrorReporter> reporter) { m_reporter = std::move(reporter); }

QString TForm1::statusText() const { return m_statusLabel->text(); }

QString TForm1::memoText() const { return Memo1->toPlainText(); }

QString TForm1::warningsText() const { return m_warnings.join(QLatin1Char('\n')); }

bool TForm1::cancelShown() const { return m_cancelButton->isVisible(); }

int TForm1::progressShown() const {
    auto* bar = static_cast<QProgressBar*>(m_busyBar);
    return bar->isVisible() && bar->maximum() > 0 ? bar->value() : -1;
}

void TForm1::showWarnings(const QStringList& warnings) {
    m_warnings = warnings;
    m_warningLabel->setVisible(!warnings.isEmpty());
    m_warningLabel->setText(QStringLiteral("Предупреждений: %1").arg(warnings.size()));
    m_warningLabel->setToolTip(warnings.join(QLatin1Char('\n')));
}

void TForm1::setStatusText(const QString& text) { m_statusLabel->setText(text); }

void TForm1::FormCreate() {
    // Numbers are read and written with "."; the core never asks the locale,
    // and whatever Qt formats follows the C locale too.
    QLocale::setDefault(QLocale::c());
    TViewState start = SimpleWindow1->viewState();
    start.Zoom = 200.0;
    start.ShownDetail = -1;
    SimpleWindow1->setViewState(start);
}

const TViewState& TForm1::viewState() const { return SimpleWindow1->viewState(); }

// ------------------------------------------------------------------ commands

// While a command works the window keeps drawing itself and its controls are
// disabled: nothing else may start meanwhile. Once it takes longer than
// kBusyDelayMs the status bar shows that it is busy: an Open with a Cancel
// button and a bar that follows its progress.
void TForm1::beginCommand() {
    m_busy = true;
    setControlsEnabled(false);
    m_busyDelay->start(kBusyDelayMs);
}

void TForm1::setControlsEnabled(bool enabled) {
    // The keyboard leaves the control that has it at once (disabled, it would
    // hop along the tab order through the others) and comes back when the
    // command ends.
    if (!enabled) {
        m_focusBefore = focusWidget();
        if (m_focusBefore != nullptr) m_focusBefore->clearFocus();
    }
    for (QWidget* control :
         {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(Memo1), static_cast<QWidget*>(SimpleWindow1),
          static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ScrollBar1), static_cast<QWidget*>(ScrollBar2)})
        control->setEnabled(enabled);
    if (enabled && m_focusBefore != nullptr) m_focusBefore->setFocus(Qt::OtherFocusReason);
}

void TForm1::showBusy() {
    followProgress();
    m_busyBar->show();
    if (m_open) m_cancelButton->show();  // an Open, which Cancel stops
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_busyCursor = true;
    m_progressPoll->start(kProgressPollMs);
}

void TForm1::hideBusy() {
    m_busyDelay->stop();
    m_progressPoll->stop();
    m_busyBar->hide();
    m_cancelButton->hide();
    static_cast<QProgressBar*>(m_busyBar)->setRange(0, 0);
    if (m_busyCursor) QApplication::restoreOverrideCursor();
    m_busyCursor = false;
}

// The error box shows while the command still counts as working, so that an
// Open waiting for its turn starts only once the box is closed.
void TForm1::endCommand(const std::exception* error, const QString& detail) {
    hideBusy();
    setControlsEnabled(true);
    m_open.reset();
    if (error == nullptr) return commandDone();
    reportError(*error, detail, [this] { commandDone(); });
}

// A command has ended: the window closes if it was closed meanwhile, or the
// next Open waiting for its turn starts.
void TForm1::commandDone() {
    m_busy = false;
    if (m_closeWhenDone) {
        m_queuedOpens.clear();
        close();
        return;
    }
    startQueuedOpen();
}

void TForm1::startQueuedOpen() {
    if (m_busy || m_queuedOpens.empty()) return;
    const QString next = m_queuedOpens.front();
    m_queuedOpens.pop_front();
    startOpen(next);
}

// The dialog of a command counts as its work: nothing else starts while it
// shows, and an Open asked for meanwhile (the command line's file, at the
// start) waits until it is answered; every way on from `then` ends with
// commandDone. The dialog belongs to the window: a window destroyed first
// takes it along unanswered.
void TForm1::askFile(void (FileChooser::*ask)(QWidget*, FileChooser::Answer),
                     std::function<void(std::optional<QString>)> then) {
    m_busy = true;
    ((*m_chooser).*ask)(this, [this, then = std::move(then)](std::optional<QString> path) {
        if (m_closeWhenDone) return commandDone();
        then(std::move(path));
    });
}

bool TForm1::busyShown() const { return m_busyBar->isVisible(); }

// The work writes nothing that the window reads meanwhile: an import fills a
// model of its own, which the window swaps in on this thread once the work is
// done; the OGL file is written from the window's model, which nothing
// changes while the controls are disabled.
void TForm1::runInBackground(std::function<void()> work, std::function<void(std::exception_ptr)> then) {
    auto failure = std::make_shared<std::exception_ptr>();
    // A child of the window: a window destroyed first takes it along, and
    // `then` never runs.
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, failure, then = std::move(then)] {
        watcher->deleteLater();
        then(*failure);
    });
    m_work = QtConcurrent::run([work = std::move(work), failure] {
        try {
            work();
        } catch (...) {
            *failure = std::current_exception();
        }
    });
    watcher->setFuture(m_work);
}

namespace {

// The bar's kProgressSteps shared among the stages of a read: the bytes read,
// the normaliser, the import of its model; or a STEP file's faces meshed. The
// steps above the last band are the listing's.
struct ProgressBand {
    int from, to;
};

ProgressBand bandOf(ReadStage stage) {
    switch (stage) {
        case ReadStage::Rewriting:
            return {700, 800};
        case ReadStage::Importing:
            return {800, 900};
        case ReadStage::Meshing:
            return {50, 800};
        case ReadStage::Reading:
            break;
    }
    return {0, 700};
}

}  // namespace

struct TForm1::OpenJob {
    QString path;
    // What a cancelled Open puts back.
    QString pathBefore;
    QString statusBefore;
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};  // see progressShown()
    // A STEP file's faces meshed so far and in all, shown on the bar while
    // it is meshed; faces is 0 otherwise.
    std::atomic<std::uint64_t> facesMeshed{0};
    std::atomic<std::uint64_t> faces{0};
    std::atomic<bool> general{false};  // the file turned out not to be in the layout
    TModel model;
    ReadOutcome outcome;

    // On the worker: the reading only reads the file and fills the job's
    // model; nothing on the screen needs it until it is done.
    void read(const std::string& file) {
        ReadOptions options;
        options.progress = [this](ReadStage stage, std::uint64_t done, std::uint64_t total) {
            const ProgressBand band = bandOf(stage);
            if (stage == ReadStage::Importing) faces = 0;
            if (stage == ReadStage::Meshing) {
                facesMeshed = done;
                faces = total;
            }
            const double part = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
            progress = band.from + static_cast<int>(part * (band.to - band.from));
        };
        options.on_general = [this] { general = true; };
        options.cancel = &cancel;
        outcome = ReadModel(model, file, options);
    }
};

void TForm1::followProgress() {
    if (!m_open) return;
    auto* bar = static_cast<QProgressBar*>(m_busyBar);
    const int value = m_open->progress.load();
    if (value < 0) return;
    bar->setRange(0, kProgressSteps);
    bar->setValue(value);
    // A STEP file's meshing, the longest part of its reading, counts its faces.
    const std::uint64_t faces = m_open->faces.load();
    bar->setTextVisible(faces > 0);
    if (faces > 0) bar->setFormat(QStringLiteral("Грани: %1 из %2").arg(m_open->facesMeshed.load()).arg(faces));
}

// Open: the dialog, then for a confirmed file the import sequence, then,
// also after Cancel, part 0 is shown. An error ends the command at once.
void TForm1::ToolButton1Click() {
    if (m_busy) return;
    askFile(&FileChooser::openFile, [this](std::optional<QString> path) {
        if (path) return startOpen(*path);
        showFirstPart();
        commandDone();
    });
}

void TForm1::OpenFile(const QString& path) {
    if (m_busy) {
        m_queuedOpens.push_back(path);
        return;
    }
    startOpen(path);
}

// Step 1: the status bar names the file, and the read starts. The window's
// model stays as it is until the read has ended: a cancelled Open leaves it
// untouched.
void TForm1::startOpen(const QString& path) {
    auto job = std::make_shared<OpenJob>();
    job->path = path;
    job->pathBefore = m_chosenPath;
    job->statusBefore = statusText();
    m_chosenPath = path;
    setStatusText(QDir::toNativeSeparators(path));
    m_open = job;
    beginCommand();
    runInBackground([job, file = corePath(path)] { job->read(file); },
                    [this](std::exception_ptr failure) { openRead(std::move(failure)); });
}

// Step 2: the read has ended. A Cancel that came meanwhile wins, also over
// a read that was done already.
void TForm1::openRead(std::exception_ptr failure) {
    if (m_open->cancel) return openCancelled();
    if (failure) return openFailed(std::move(failure));
    try {
        showOpened();
    } catch (const std::exception& error) {
        endCommand(&error);
        return;
    }
    endCommand();
}

void TForm1::openCancelled() {
    m_chosenPath = m_open->pathBefore;
    setStatusText(m_open->statusBefore);
    endCommand();
}

void TForm1::openFailed(std::exception_ptr failure) {
    OpenJob& job = *m_open;
    const QString file = QStringLiteral("Файл %1").arg(QFileInfo(job.path).fileName());
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const CancelledError&) {
        openCancelled();
    } catch (const NotAModelError& error) {
        // Nothing was read: the window stays as it was, with the box.
        m_chosenPath = job.pathBefore;
        setStatusText(job.statusBefore);
        endCommand(&error, file);
    } catch (const FormatReadError& error) {
        // A STEP or mesh file its reader refuses gives no part either.
        m_chosenPath = job.pathBefore;
        setStatusText(job.statusBefore);
        endCommand(&error, file);
    } catch (const MesharoError& error) {
        // The parts read before the error replace the old model; the
        // picture of the old one stays until something is drawn.
        SimpleWindow1->keepPicture();
        replaceModel(std::move(job.model));
        showWarnings({});
        if (job.general) setStatusText(statusText() + QStringLiteral(" — general VRML97"));
        QString where = file;
        if (error.line() > 0) where += QStringLiteral(", строка %1").arg(error.line());
        endCommand(&error, where);
    } catch (const std::exception& error) {
        endCommand(&error);
    }
}

// Step 3: from here on nothing can cancel the Open: the old model goes, the
// listing, the status bar and the view show the new one.
void TForm1::showOpened() {
    OpenJob& job = *m_open;
    job.progress = kProgressSteps;
    replaceModel(std::move(job.model));
    // The listing is formatted from the model as its lines are shown.
    auto listing = std::make_shared<ModelListing>(m_model);
    m_shownListing = listing;
    QStringList warnings;
    for (const ReadWarning& warning : job.outcome.warnings) {
        const QString text = QString::fromStdString(warning.message);
        warnings << (warning.line > 0 ? QStringLiteral("строка %1: %2").arg(warning.line).arg(text) : text);
    }
    showWarnings(warnings);
    const QString path = QDir::toNativeSeparators(job.path);
    const QString parts = counted(static_cast<std::size_t>(m_model.DetailCount), "part", "parts");
    if (!job.outcome.format.empty()) {
        setStatusText(QStringLiteral("%1 — %2: %3").arg(path, QString::fromStdString(job.outcome.format), parts));
    } else if (job.outcome.rewritten) {
        setStatusText(QStringLiteral("%1 — general VRML97: %2, %3")
                          .arg(path, counted(job.outcome.shapes, "shape", "shapes"), parts));
    }
    // The listing is hidden while it grows and shown again at the end, also
    // when nothing was added.
    Memo1->setVisible(false);
    Memo1->appendListing(std::move(listing));
    Memo1->setVisible(true);
    SimpleWindow1->InitGL();
    ToolButton4->setEnabled(true);
    // A STEP or mesh file is a general model too.
    showOpenedView(job.outcome.rewritten || !job.outcome.format.empty());
    job.progress = -1;
    showFirstPart();
}

// A general model is in its own units, usually far from the size the view
// starts with, and made of many parts: it opens whole, centred and fitted. A
// layout file is drawn about the origin, as always, in the mode the user chose.
void TForm1::showOpenedView(bool general) {
    m_general = general;
    TViewState view = SimpleWindow1->viewState();
    if (m_general) {
        m_autoWhole = m_autoWhole || !view.WholeModel;
        view.WholeModel = true;
    } else {
        if (m_autoWhole) view.WholeModel = false;
        m_autoWhole = false;
        view.Center = {};
    }
    view.ShownDetail = 0;
    SimpleWindow1->setViewState(view);
    if (m_general) SimpleWindow1->fitShown();
    ToolButton5->setChecked(view.WholeModel);
}

void TForm1::replaceModel(TModel&& model) {
    // The listing of the model shown stays in the box as long as any of its
    // lines do (or an undo could bring them back): it takes the model's
    // content over. Otherwise the model is freed, off the window's thread,
    // since giving back hundreds of megabytes takes a while.
    if (m_shownListing && m_shownListing.use_count() > 1) {
        m_shownListing->keep(std::move(m_model));
    } else {
        auto* old = new TModel(std::move(m_model));
        (void)QtConcurrent::run([old] { delete old; });
    }
    m_shownListing.reset();
    m_model = std::move(model);
}

void TForm1::CancelOpen() {
    if (m_open) m_open->cancel = true;
}

void TForm1::FitShownPart() {
    if (!m_busy) SimpleWindow1->fitShownPart();
}

void TForm1::showFirstPart() { SimpleWindow1->showDetail(0); }

// Save: the dialog, the writer for a confirmed file, then, also after Cancel
// but not after a failed write, the shown part is drawn again.
void TForm1::ToolButton3Click() {
    if (m_busy) return;
    askFile(&FileChooser::saveFile, [this](std::optional<QString> path) {
        if (!path) {
            SimpleWindow1->DrawDetail(viewState().ShownDetail);
            return commandDone();
        }
        beginCommand();
        runInBackground([model = &m_model, file = corePath(*path)] { WriteOglFile(*model, file); },
                        [this](std::exception_ptr failure) { saveWritten(std::move(failure)); });
    });
}

void TForm1::saveWritten(std::exception_ptr failure) {
    if (failure) {
        try {
            std::rethrow_exception(std::move(failure));
        } catch (const std::exception& error) {
            endCommand(&error);
        }
        return;
    }
    SimpleWindow1->DrawDetail(viewState().ShownDetail);
    endCommand();
}

// Next: the part after the shown one, the last followed by part 0.
void TForm1::ToolButton4Click() {
    if (m_busy) return;
    const int32_t shown = viewState().ShownDetail;
    const int32_t next = shown < m_model.DetailCount - 1 ? shown + 1 : 0;
    // A general file shown part by part: each part fitted and centred.
    if (m_general && !viewState().WholeModel) {
        TViewState view = viewState();
        view.ShownDetail = next;
        SimpleWindow1->setViewState(view);
        SimpleWindow1->fitShown();
    }
    // ShownDetail, the drawing and ViewReady; the name box follows.
    SimpleWindow1->showDetail(next);
    if (mesharo::NamesPart(m_model, next)) {
        const std::string& name = m_model.Details[static_cast<size_t>(next)].Name;
        // Fires Edit1Change, which writes the same name back.
        Edit1->setText(QString::fromStdString(name));
    }
}

void TForm1::ToolButton5Click() {
    if (m_busy) return;
    const bool whole = !viewState().WholeModel;
    m_autoWhole = false;
    ToolButton5->setChecked(whole);
    SimpleWindow1->setWholeModel(whole);
}

void TForm1::ToolButton6Click() {
    if (m_busy) return;
    askFile(&FileChooser::savePictureFile, [this, picture = SimpleWindow1->grabPicture()](std::optional<QString> path) {
        if (!path || picture.save(*path, "PNG")) return commandDone();
        m_reporter->showError(this, QStringLiteral("Не удалось сохранить изображение."),
                              QDir::toNativeSeparators(*path), [this] { commandDone(); });
    });
}

// Rename: every change of Edit1's text, typed or set by Next, becomes the
// shown part's name (UTF-8; Save refuses a name the OGL file cannot hold).
void TForm1::Edit1Change(const QString& text) {
    const int32_t shown = viewState().ShownDetail;
    if (!mesharo::NamesPart(m_model, shown)) return;
    m_model.Details[static_cast<size_t>(shown)].Name = text.toStdString();
    mesharo::MarkChanged(m_model);
}

void TForm1::ScrollBar1Change(int position) { SimpleWindow1->setAngleX(position); }

void TForm1::ScrollBar2Change(int position) { SimpleWindow1->setAngleY(position); }

void TForm1::FormMouseWheelDown() { SimpleWindow1->setZoom(viewState().Zoom + kZoomStep); }

void TForm1::FormMouseWheelUp() { SimpleWindow1->setZoom(viewState().Zoom - kZoomStep); }

void TForm1::scaleZoom(double factor, const QPointF* at) {
    // A Zoom that the steps brought to 0 or below: the factor starts again
    // from what fits, so that it never passes through 0.
    if (!(viewState().Zoom > 0.0) && !SimpleWindow1->fitShown()) {
        TViewState view = viewState();
        view.Zoom = 200.0;
        SimpleWindow1->setViewState(view);
    }
    SimpleWindow1->zoomBy(factor, at);
}

bool TForm1::wheelScales() const { return viewState().WholeModel || m_general; }

void TForm1::turnBy(int dx, int dy) {
    if (m_busy) return;
    // Through the bars, so that they show the angles and their handlers stay
    // the one way the angles change.
    if (dx != 0) ScrollBar2->setValue(wrappedAngle(ScrollBar2->value(), dx));
    if (dy != 0) ScrollBar1->setValue(wrappedAngle(ScrollBar1->value(), dy));
}

void TForm1::reportError(const std::exception& error, const QString& detail, std::function<void()> dismissed) {
    const QString text = mesharo::MessageText(mesharo::WithClosingPeriod(mesharo::ErrorText(error)));
    m_reporter->showError(this, text, detail, std::move(dismissed));
}

void TForm1::watchWheel() {
    // The wheel zooms wherever it is turned over the window, while the control
    // under it still does its own scrolling. Each turn reaches the window's
    // native window exactly once, before Qt hands it to the control under the
    // mouse (and perhaps on to its parents, or from a scroll area to its
    // scroll bar): it is counted there.
    QWindow* handle = windowHandle();
    if (handle == nullptr || handle == m_wheelWindow) return;
    if (m_wheelWindow != nullptr) m_wheelWindow->removeEventFilter(this);
    m_wheelWindow = handle;
    handle->installEventFilter(this);
}

void TForm1::takeWheel(const QWheelEvent& event) {
    // Rotation away from the user is positive and zooms in. Smaller amounts
    // of fine wheels and touchpads add up to whole notches.
    // With Ctrl, in the whole-model mode and for a general file, each notch
    // scales Zoom by kZoomFactor instead; there the point under the cursor
    // stays where it is.
    const bool factorMode = wheelScales();
    const bool scale = factorMode || event.modifiers().testFlag(Qt::ControlModifier);
    const QPointF inView = SimpleWindow1->mapFrom(this, event.position());
    const QPointF* at = factorMode ? &inView : nullptr;
    m_wheelRest += event.angleDelta().y();
    while (m_wheelRest >= kWheelNotch) {
        m_wheelRest -= kWheelNotch;
        if (scale)
            scaleZoom(1.0 / kZoomFactor, at);
        else
            FormMouseWheelUp();
    }
    while (m_wheelRest <= -kWheelNotch) {
        m_wheelRest += kWheelNotch;
        if (scale)
            scaleZoom(kZoomFactor, at);
        else
            FormMouseWheelDown();
    }
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // While a command works its controls are disabled and the keys come here.
    if (event->key() == Qt::Key_Escape && m_busy) {
        CancelOpen();
        event->accept();
        return;
    }
    // F fits the shown part to the view. A key the focused control did not
    // take comes here: the listing and the name box keep the letter for typing.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (event->key() == Qt::Key_F && plain) {
        FitShownPart();
        event->accept();
        return;
    }
    // W switches between one part and the whole model, as the button does.
    if (event->key() == Qt::Key_W && plain) {
        ToolButton5Click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A command that is still working ends first (an Open is stopped); the
    // window closes then.
    if (m_busy) {
        event->ignore();
        m_closeWhenDone = true;
        CancelOpen();
        return;
    }
    QWidget::closeEvent(event);
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange) watchWheel();
    return QWidget::event(event);
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_wheelWindow) {
        // Counted, never consumed: the control keeps its own wheel action.
        if (event->type() == QEvent::Wheel && !m_busy) takeWheel(*static_cast<QWheelEvent*>(event));
        return false;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: {
            // Also while a command works, when the two are disabled: the
            // file waits for its turn.
            auto* drop = static_cast<QDropEvent*>(event);
            if (!droppedModel(drop->mimeData())) return false;
            if (event->type() == QEvent::Drop)
                dropEvent(drop);
            else
                drop->acceptProposedAction();
            return true;
        }
        default:
            return false;
    }
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (droppedModel(event->mimeData())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
    const std::optional<QString> path = droppedModel(event->mimeData());
    if (!path) return;
    event->acceptProposedAction();
    // The drag's source waits until the drop returns: open afterwards.
    const QString file = *path;
    QMetaObject::invokeMethod(
        this, [this, file] { OpenFile(file); }, Qt::QueuedConnection);
}

}  // namespace mesharo
