#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

// The small pickers of the result exports. Each shows itself modally from
// its one class function and returns the choice, or -1 when it was closed
// without a choice.

// The width of exported result pictures, 512 to 4096 pixels.
class ImageWidthDialog : public QDialog
{
public:
    explicit ImageWidthDialog(QWidget* parent = nullptr);
    static int getWidth(int currentWidth, QWidget* parent = nullptr);

    QSpinBox* edit;
    QPushButton* buttonOk;
};

// The quality of exported JPEG pictures, 0 to 100 per cent.
class ImageQualityDialog : public QDialog
{
public:
    explicit ImageQualityDialog(QWidget* parent = nullptr);
    static int getQuality(int currentQuality, QWidget* parent = nullptr);

    QSpinBox* edit;
    QPushButton* buttonOk;
};

// How the files of a batch export are named: 0 by registration number,
// 1 by numbers, 2 by initials (see ExportNaming).
class ExportNamingDialog : public QDialog
{
public:
    explicit ExportNamingDialog(QWidget* parent = nullptr);
    static int select(QWidget* parent = nullptr);

    QList<QPushButton*> buttons; // in the order of their indices
    int clicked = -1;
};
