/*
 * Small modal dialogs that ask for a picture width, a JPEG quality or a naming scheme. The
 * constructors build the controls without window titles; the static functions create the dialog on
 * the stack, call translateWindow() and then run it. The caption setters for the three windows are
 * registered at namespace scope, and the result is read from the dialog after exec() returns.
 */
#include "ExportPickers.h"

#include "MessageTable.h"
#include "TranslateWindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A number edit and the OK button beside it.
QSpinBox* numberPicker(QDialog& dialog, int minimum, int maximum, const QString& suffix,
                       QPushButton*& buttonOk)
{
    auto* edit = new QSpinBox(&dialog);
    edit->setRange(minimum, maximum);
    edit->setSuffix(suffix);
    edit->setGroupSeparatorShown(true);
    buttonOk = new QPushButton(QStringLiteral("Ok"), &dialog);
    buttonOk->setDefault(true);
    QObject::connect(buttonOk, &QPushButton::clicked, &dialog, &QDialog::accept);
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(edit, 1);
    layout->addWidget(buttonOk);
    // The size hint decides the height and, from 420 pixels up, the width; the 0 leaves the height
    // as hinted.
    dialog.setFixedSize(dialog.sizeHint().expandedTo(QSize(420, 0)));
    return edit;
}

// Shows a number picker with value in its edit.
template <class Dialog> int pickNumber(int value, QWidget* parent)
{
    Dialog dialog(parent);
    translateWindow(dialog);
    // QSpinBox clamps to its range, so a stored width of 5000 shows as 4096 and is returned as
    // such on OK.
    dialog.edit->setValue(value);
    // -1 lies outside both ranges, so callers can tell a cancelled dialog from a chosen quality of
    // 0.
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    return dialog.edit->value();
}

void setImageWidthCaptions(ImageWidthDialog& dialog)
{
    dialog.setWindowTitle(messageText(msg::SelectImageWidth));
}

void setImageQualityCaptions(ImageQualityDialog& dialog)
{
    dialog.setWindowTitle(messageText(msg::SelectJpegQuality));
}

void setExportNamingCaptions(ExportNamingDialog& dialog)
{
    dialog.setWindowTitle(messageText(msg::ChooseExportNaming));
    // The order is that of the indices select() returns, and there must be an entry for every
    // button the constructor adds.
    const int rows[] = {msg::ByRegistrationNumber, msg::ByNumbers, msg::ByInitials};
    for (int i = 0; i < dialog.buttons.size(); ++i)
        dialog.buttons[i]->setText(formatText(u"   %s", {messageText(rows[i])}));
}

const CaptionSetterRegistration<ImageWidthDialog>
    imageWidthCaptions(TranslatedWindow::SelectResultImage, &setImageWidthCaptions);
const CaptionSetterRegistration<ImageQualityDialog>
    imageQualityCaptions(TranslatedWindow::SelectResultImageQuality, &setImageQualityCaptions);
const CaptionSetterRegistration<ExportNamingDialog>
    exportNamingCaptions(TranslatedWindow::SelectExportIdentification, &setExportNamingCaptions);

} // namespace

ImageWidthDialog::ImageWidthDialog(QWidget* parent) : QDialog(parent)
{
    edit = numberPicker(*this, 512, 4096, QStringLiteral(" pixel"), buttonOk);
    edit->setValue(1024);
}

int ImageWidthDialog::getWidth(int currentWidth, QWidget* parent)
{
    return pickNumber<ImageWidthDialog>(currentWidth, parent);
}

ImageQualityDialog::ImageQualityDialog(QWidget* parent) : QDialog(parent)
{
    edit = numberPicker(*this, 0, 100, QStringLiteral(" %"), buttonOk);
    edit->setValue(80);
}

int ImageQualityDialog::getQuality(int currentQuality, QWidget* parent)
{
    return pickNumber<ImageQualityDialog>(currentQuality, parent);
}

ExportNamingDialog::ExportNamingDialog(QWidget* parent) : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    QFont buttonFont = font();
    buttonFont.setPixelSize(21);
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(this);
        button->setFont(buttonFont);
        button->setFixedHeight(48);
        button->setStyleSheet(QStringLiteral("text-align: left;"));
        // The index is captured by value, so each button keeps its own after the loop ends. It is
        // stored before accept(), so select() finds it once exec() returns.
        connect(button, &QPushButton::clicked, this, [this, i] {
            clicked = i;
            accept();
        });
        layout->addWidget(button);
        buttons.append(button);
    }
    setFixedWidth(480);
}

int ExportNamingDialog::select(QWidget* parent)
{
    ExportNamingDialog dialog(parent);
    translateWindow(dialog);
    return dialog.exec() == QDialog::Accepted ? dialog.clicked : -1;
}
