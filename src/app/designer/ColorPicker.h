#pragma once

#include <QDialog>
#include <QWidget>

class QColorDialog;
class QPushButton;
class Question;
class TextItem;

// The modal colour dialog around Qt's colour picker, with the two fixed
// buttons "Seç" and "İmtina" (not translated).
class ColorDialog : public QDialog
{
    Q_OBJECT
public:
    ColorDialog();

    // Shows the dialog on color (ARGB); OK writes the chosen colour back and
    // returns true, Cancel leaves color alone and returns false.
    static bool execute(quint32& color);

    QColorDialog* colorPicker = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;
};

// The colour swatch of the header and footer tool bars: the current colour
// in a black frame with a drop-down mark. A press of any mouse button opens
// the colour dialog; selected() follows every use of it, also a cancelled
// one. The owner keeps the item being coloured and its question on the
// swatch for its handler; the swatch never reads them.
class ColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit ColorPicker(QWidget* parent = nullptr);

    quint32 foreColor() const { return m_foreColor; }
    void setForeColor(quint32 value);

    TextItem* data = nullptr;
    Question* document = nullptr;

    QSize sizeHint() const override { return QSize(48, 28); }

signals:
    void selected(ColorPicker* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void setHover(bool value);

    quint32 m_foreColor = 0xFF000000u;
    // The drop-down mark: black with a white outline at rest, inverted
    // while the mouse is over the swatch.
    QColor m_markFill = Qt::black;
    QColor m_markOutline = Qt::white;
};
