#pragma once
// Where the Open and Save commands get their file names from. The window
// asks a FileChooser; the program's own one shows the file dialogs, tests put
// in one that answers without a person.

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

namespace mesharo {

// Each question returns at once; the answer comes on the window's thread once
// the user has chosen (the path) or cancelled (nothing). A chooser without a
// person may answer before the question returns.
class FileChooser {
public:
    using Answer = std::function<void(std::optional<QString> path)>;
    virtual ~FileChooser() = default;
    // The file to read. It need not exist.
    virtual void openFile(QWidget* parent, Answer answer) = 0;
    // The OGL file to write.
    virtual void saveFile(QWidget* parent, Answer answer) = 0;
    // The PNG file to save the view's picture in.
    virtual void savePictureFile(QWidget* parent, Answer answer) = 0;
};

// The three file dialogs, each modal over the window while it shows (the
// window's event loop goes on; none runs inside it). Each opens in the folder
// of the file chosen last in it.
class DialogFileChooser : public FileChooser {
public:
    void openFile(QWidget* parent, Answer answer) override;
    void saveFile(QWidget* parent, Answer answer) override;
    void savePictureFile(QWidget* parent, Answer answer) override;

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
