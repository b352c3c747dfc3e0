#include "ui/file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>

#include "read/read_model.h"

namespace mesharo {

namespace {

std::optional<QString> run(QFileDialog& dialog, QString& folder) {
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    folder = QFileInfo(files.front()).absolutePath();
    return files.front();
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
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Сохранить как"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Файл OpenGL(*.ogl)"));
    dialog->setDefaultSuffix(QStringLiteral("ogl"));
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    return dialog;
}

std::unique_ptr<QFileDialog> MakePictureDialog(QWidget* parent) {
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Сохранить изображение"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("Изображение PNG (*.png)"));
    dialog->setDefaultSuffix(QStringLiteral("png"));
    return dialog;
}

std::optional<QString> DialogFileChooser::openFile(QWidget* parent) {
    auto dialog = MakeOpenDialog(parent);
    return run(*dialog, m_openFolder);
}

std::optional<QString> DialogFileChooser::saveFile(QWidget* parent) {
    auto dialog = MakeSaveDialog(parent);
    return run(*dialog, m_saveFolder);
}

std::optional<QString> DialogFileChooser::savePictureFile(QWidget* parent) {
    auto dialog = MakePictureDialog(parent);
    return run(*dialog, m_pictureFolder);
}

}  // namespace mesharo
