#include "ui/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "read/read_model.h"

namespace mesharo {

namespace {

// Shows `dialog` in `folder` (when one was chosen before) and answers from
// its end; the dialog goes once it has answered.
void ask(std::unique_ptr<QFileDialog> dialog, QString& folder, FileChooser::Answer answer) {
    if (!folder.isEmpty()) dialog->setDirectory(folder);
    QFileDialog* shown = dialog.release();
    QObject::connect(shown, &QDialog::finished, shown, [shown, &folder, answer = std::move(answer)](int result) {
        shown->deleteLater();
        const QStringList files = shown->selectedFiles();
        if (result != QDialog::Accepted || files.isEmpty()) return answer(std::nullopt);
        folder = QFileInfo(files.front()).absolutePath();
        answer(files.front());
    });
    shown->open();
}

// A dialog for a file to write, of one kind: `suffix` is added to a name
// typed without one.
std::unique_ptr<QFileDialog> writeDialog(QWidget* parent, const QString& title, const QString& filter,
                                         const QString& suffix) {
    auto dialog = std::make_unique<QFileDialog>(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(filter);
    dialog->setDefaultSuffix(suffix);
    return dialog;
}

}  // namespace

std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Any name is taken, also one of a file that is not there: the import
    // reports "File not found" itself.
    dialog->setFileMode(QFileDialog::AnyFile);
    // The layout files first, as always; then everything the program reads
    // (STEP and the mesh formats too), and every VRML file.
    QStringList every;
    for (const std::string& suffix : ModelFileSuffixes()) every << QStringLiteral("*") + QString::fromStdString(suffix);
    dialog->setNameFilters({QStringLiteral("Файлы VRML (*.wrl)"),
                            QStringLiteral("Все модели (%1)").arg(every.join(QLatin1Char(' '))),
                            QStringLiteral("Все модели VRML (*.wrl *.wrz *.wrl.gz *.x3dv)")});
    return dialog;
}

std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent) {
    auto dialog = writeDialog(parent, QStringLiteral("Сохранить как"), QStringLiteral("Файл OpenGL(*.ogl)"),
                              QStringLiteral("ogl"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    return dialog;
}

std::unique_ptr<QFileDialog> MakePictureDialog(QWidget* parent) {
    return writeDialog(parent, QStringLiteral("Сохранить изображение"), QStringLiteral("Изображение PNG (*.png)"),
                       QStringLiteral("png"));
}

void DialogFileChooser::openFile(QWidget* parent, Answer answer) {
    ask(MakeOpenDialog(parent), m_openFolder, std::move(answer));
}

void DialogFileChooser::saveFile(QWidget* parent, Answer answer) {
    ask(MakeSaveDialog(parent), m_saveFolder, std::move(answer));
}

void DialogFileChooser::savePictureFile(QWidget* parent, Answer answer) {
    ask(MakePictureDialog(parent), m_pictureFolder, std::move(answer));
}

}  // namespace mesharo
