/*
 * Paints a colour swatch and lets the user change its colour in a modal dialog. The colour travels
 * as one ARGB number: a press hands a copy to ColorDialog::execute, which overwrites it only on
 * acceptance, and the swatch then stores it, repaints and emits selected. Hovering changes only
 * the two colours of the mark.
 */
#include "ColorPicker.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

ColorDialog::ColorDialog()
{
    setObjectName(QStringLiteral("colorDialog"));
    setWindowTitle(QStringLiteral("Color dialog"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    colorPicker = new QColorDialog(this);
    // A dialog is a window of its own by default; the plain widget flag lets it sit in this
    // layout. A native dialog could not be embedded, hence the option below.
    colorPicker->setWindowFlags(Qt::Widget);
    colorPicker->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel |
                            QColorDialog::DontUseNativeDialog);
    buttonOk = new QPushButton(QStringLiteral("Seç"));
    buttonCancel = new QPushButton(QStringLiteral("İmtina"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(colorPicker);
    layout->addLayout(buttons);
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool ColorDialog::execute(quint32& color)
{
    ColorDialog dialog;
    // fromRgba keeps the alpha byte, which QColor's QRgb constructor ignores: 0x80FF0000 opens as
    // half-transparent red.
    dialog.colorPicker->setCurrentColor(QColor::fromRgba(color));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    color = dialog.colorPicker->currentColor().rgba();
    return true;
}

ColorPicker::ColorPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("colorPicker"));
    setAttribute(Qt::WA_Hover);
}

void ColorPicker::setForeColor(quint32 value)
{
    m_foreColor = value;
    update();
}

void ColorPicker::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted size of 48 by 28 the swatch is 32 by 14 at (2, 7), so right is 34, bottom is
    // 21 and the mark's corners are (34, 16), (29, 20) and (25, 16).
    const QRectF swatch(2, 7, w - 16, h - 14);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(swatch);
    painter.fillRect(swatch, QColor::fromRgba(m_foreColor));

    const qreal right = 2 + (w - 16);
    const qreal bottom = 7 + (h - 14);
    QPainterPath mark;
    mark.moveTo(right, bottom - 5);
    mark.lineTo(right - 5, bottom - 1);
    mark.lineTo(right - 9, bottom - 5);
    mark.closeSubpath();
    painter.fillPath(mark, m_markFill);
    painter.setPen(QPen(m_markOutline, 1));
    painter.drawPath(mark);
    painter.end();

    QPainter(this).drawImage(0, 0, image);
}

void ColorPicker::setHover(bool value)
{
    m_markFill = value ? Qt::white : Qt::black;
    m_markOutline = value ? Qt::black : Qt::white;
    update();
}

void ColorPicker::enterEvent(QEnterEvent*)
{
    setHover(true);
}

void ColorPicker::leaveEvent(QEvent*)
{
    setHover(false);
}

void ColorPicker::mousePressEvent(QMouseEvent*)
{
    quint32 color = m_foreColor;
    ColorDialog::execute(color);
    // Stored before the signal, so a handler reading foreColor() gets the new colour.
    setForeColor(color);
    // Also after Cancel: the owner repaints whatever the answer.
    emit selected(this);
}
