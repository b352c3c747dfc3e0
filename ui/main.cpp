// Start-up of the desktop program: floating-point exceptions masked, the
// application titled "Mesharo", the main window created and shown, and the
// message loop run until the window is closed.
//
// `mesharo FILE.wrl` opens that file once the window is up, as the Open
// command does with a file confirmed in its dialog.

#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

#include "ui/main_window.h"

namespace {

// True when the toolkit has somewhere to show a window: an X or Wayland display, or a platform
// the user chose (`QT_QPA_PLATFORM`, `-platform`). Without one Qt aborts with a core dump; a
// person at a terminal is better served by one line that says what is missing.
bool HasDisplay(int argc, char** argv) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Overflow, division by zero and invalid operations must give infinities
    // and NaNs, never a trap. They are masked by default on x86-64 Linux;
    // make sure nothing inherited says otherwise. (Doubles are computed with
    // SSE2 there, so there is no x87 precision control to set.)
    fedisableexcept(FE_ALL_EXCEPT);

    if (!HasDisplay(argc, argv)) {
        std::fputs(
            "mesharo: no display to open the window on: run it in a desktop session, "
            "or as 'xvfb-run -a mesharo'\n",
            stderr);
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mesharo"));
    QApplication::setApplicationVersion(QStringLiteral(MESHARO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("mesharo"));

    // The toolkit's own texts (dialog buttons and the like) in the user's
    // language, where the translations are installed.
    QTranslator qt_texts;
    if (qt_texts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qt_texts);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("VRML models to OpenGL data"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("file"),
        QStringLiteral("A model file to open: VRML (*.wrl), STEP (*.step), OBJ, STL, PLY, glTF, 3DS, COLLADA or OFF."),
        QStringLiteral("[file]"));
    parser.process(app);

    mesharo::TForm1 form;
    form.show();

    const QStringList files = parser.positionalArguments();
    if (!files.isEmpty()) {
        const QString file = files.front();
        QTimer::singleShot(0, &form, [&form, file] { form.OpenFile(file); });
    }
    return app.exec();
}
