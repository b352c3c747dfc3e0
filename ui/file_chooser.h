#pragma once
// Where the Open and Save commands get their file names from. The window
// asks a FileChooser; the program's own one shows the two file dialogs,
// tests put in one that answers without a person.

#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace mesharo {

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The file to read, or nothing when the user cancelled. The file need not exist.
    virtual std::optional<QString> openFile(QWidget* parent) = 0;
    // The file to write, or nothing when the user cancelled.
    virtual std::optional<QString> saveFile(QWidget* parent) = 0;
    // The PNG file to save the view's picture in, or nothing when the user
    // cancelled.
    virtual std::optional<QString> savePictureFile(QWidget* parent) = 0;
};

// The three modal file dialogs. Each opens in the folder of the file chosen
// last in it.
class DialogFileChooser : public FileChooser {
public:
    std::optional<QString> openFile(QWidget* parent) override;
    std::optional<QString> saveFile(QWidget* parent) override;
    std::optional<QString> savePictureFile(QWidget* parent) override;

private:
    QString m_openFolder;
    QString m_saveFolder;
    QString m_pictureFolder;
};

// OpenDialog1: filter "Файлы VRML (*.wrl)", the toolkit's own title, any
// file name accepted (it need not exist: the import then says so).
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* parent);

// SaveDialog1: title "Сохранить как", filter "Файл OpenGL(*.ogl)", ".ogl"
// added to a name typed without a suffix, and an existing file replaced
// without a question.
std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget* parent);

// The dialog of Save picture: title "Сохранить изображение", filter
// "Изображение PNG (*.png)", ".png" added to a name typed without a suffix.
std::unique_ptr<QFileDialog> MakePictureDialog(QWidget* parent);

}  // namespace mesharo
