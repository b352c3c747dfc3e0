/*
 * Builds the error box, shows it without blocking and calls back once it is closed. showError
 * releases the box from MakeErrorBox's unique_ptr, so afterwards its parent or the finished
 * handler frees it. It applies neither text helper itself: the caller passes finished text.
 */
#include "ui/error_box.h"

#include <QLabel>
#include <QMessageBox>

namespace mesharo {

std::string WithClosingPeriod(std::string_view message) {
    std::string text(message);
    // With a signed char, UTF-8 bytes from 0x80 up would be negative and sort below '.', so a
    // message ending in a Cyrillic letter would get no period.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
    return text;
}

QString MessageText(std::string_view message) {
    return QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
}

void MessageBoxReporter::showError(QWidget* parent, const QString& text, const QString& detail, Dismissed dismissed) {
    QMessageBox* box = MakeErrorBox(parent, text, detail).release();
    QObject::connect(box, &QDialog::finished, box, [box, dismissed = std::move(dismissed)] {
        box->deleteLater();
        dismissed();
    });
    box->open();
}

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& text, const QString& detail) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::Critical, QStringLiteral("Mesharo"), text, QMessageBox::Ok, parent);
    // The message is shown as it is, never as markup: it may quote any text
    // of an input file.
    box->setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        box->setInformativeText(detail);
        if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
            label->setTextFormat(Qt::PlainText);
            QFont small = label->font();
            // pointSizeF() is -1 for a font sized in pixels; that one shrinks in whole pixels,
            // such as 13 to 11.
            if (small.pointSizeF() > 0)
                small.setPointSizeF(small.pointSizeF() * 0.85);
            else
                small.setPixelSize(std::max(1, small.pixelSize() * 85 / 100));
            label->setFont(small);
        }
    }
    return box;
}

}  // namespace mesharo
