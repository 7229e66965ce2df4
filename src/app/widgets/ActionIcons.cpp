/*
 * Supplies the picture for an ActionIcon. actionIcon indexes a table that pairs a desktop theme
 * name with a function making the fallback picture. A fallback is either a standard icon of the
 * current Qt style or a drawing made by a lambda that paints on a 24 by 24 canvas. Nothing is
 * cached here, so each call makes its icon anew.
 */
#include "ActionIcons.h"

#include "DialogImages.h"

#include <QApplication>
#include <QPainterPath>
#include <QStyle>
#include <array>

namespace {

// Most coordinates below are absolute and assume this size, so changing it alone would not rescale
// the drawings.
constexpr int Size = 24;
const QColor Ink(0x30, 0x30, 0x30);
const QColor Paper(0xFA, 0xFA, 0xFA);
const QColor Red(0xC6, 0x28, 0x28);
const QColor Green(0x2E, 0x7D, 0x32);

QPen inkPen(qreal width = 1.5)
{
    return QPen(Ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Leaves its own pen and brush on the painter; whoever draws after it has to set the ones they
// need.
void sheet(QPainter& painter, const QRectF& rect)
{
    painter.setPen(inkPen(1.2));
    painter.setBrush(Paper);
    painter.drawRect(rect);
}

QIcon copyIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        // Order matters: the second sheet's opaque fill hides the overlap from (9.5, 7.5) to
        // (14.5, 16.5), which puts it in front.
        sheet(painter, QRectF(3.5, 3.5, 11, 13));
        sheet(painter, QRectF(9.5, 7.5, 11, 13));
    }));
}

QIcon cutIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        painter.setPen(inkPen(1.8));
        // The blades cross, so the one starting at the top left ends at the right-hand ring:
        // (15.5, 16) lies about 2.9 from that ring's centre, whose radius is 3.
        painter.drawLine(QPointF(7, 3), QPointF(15.5, 16));
        painter.drawLine(QPointF(17, 3), QPointF(8.5, 16));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Red, 1.8));
        painter.drawEllipse(QPointF(7, 18.5), 3, 3);
        painter.drawEllipse(QPointF(17, 18.5), 3, 3);
    }));
}

QIcon pasteIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        painter.setPen(inkPen(1.2));
        painter.setBrush(QColor(0xB0, 0x84, 0x5A));
        // Painted back to front: the board, the clip over its top edge, then the sheet over its
        // lower right part.
        painter.drawRoundedRect(QRectF(3.5, 4.5, 14, 17), 2, 2);
        painter.setBrush(QColor(0x90, 0x90, 0x90));
        painter.drawRoundedRect(QRectF(7.5, 2.5, 6, 4), 1, 1);
        sheet(painter, QRectF(10.5, 9.5, 10, 12));
    }));
}

QIcon deleteSelectionIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        painter.setPen(QPen(Ink, 1.2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(2.5, 2.5, 19, 19));
        painter.setPen(QPen(Red, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(7.5, 7.5), QPointF(16.5, 16.5));
        painter.drawLine(QPointF(16.5, 7.5), QPointF(7.5, 16.5));
    }));
}

QIcon cameraIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        painter.setPen(inkPen(1.2));
        painter.setBrush(QColor(0x60, 0x60, 0x60));
        painter.drawRoundedRect(QRectF(2.5, 7.5, 19, 13), 2, 2);
        // The top piece ends at y 7.5, exactly where the body begins, and the lens is centred on
        // the body at (12, 14).
        painter.drawRect(QRectF(8.5, 4.5, 7, 3));
        painter.setBrush(QColor(0x90, 0xCA, 0xF9));
        painter.drawEllipse(QPointF(12, 14), 4, 4);
    }));
}

QIcon newFilePageIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        sheet(painter, QRectF(4.5, 2.5, 13, 18));
        // The plus is centred on (17, 17.5), over the sheet's lower right corner, so it has to be
        // drawn after the sheet.
        painter.setPen(QPen(Green, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(17, 13), QPointF(17, 22));
        painter.drawLine(QPointF(12.5, 17.5), QPointF(21.5, 17.5));
    }));
}

QIcon newItemIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        painter.setPen(QPen(Green, 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12, 4), QPointF(12, 20));
        painter.drawLine(QPointF(4, 12), QPointF(20, 12));
    }));
}

QIcon pencilIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        // The outline starts at the writing tip (4, 20) and runs round the shaft. The last line
        // drawn separates the sharpened end from the shaft.
        QPainterPath pencil;
        pencil.moveTo(4, 20);
        pencil.lineTo(5.5, 14.5);
        pencil.lineTo(16, 4);
        pencil.lineTo(20, 8);
        pencil.lineTo(9.5, 18.5);
        pencil.closeSubpath();
        painter.setPen(inkPen(1.2));
        painter.setBrush(QColor(0xF9, 0xA8, 0x25));
        painter.drawPath(pencil);
        painter.drawLine(QPointF(5.5, 14.5), QPointF(9.5, 18.5));
    }));
}

// Lines of text in a frame: for a horizontal alignment four lines of
// unequal length pushed to one side or centred, for a vertical one two
// full lines at the top, middle or bottom.
QIcon alignmentIcon(Qt::Alignment horizontal, Qt::Alignment vertical)
{
    return QIcon(painted(Size, Size, [horizontal, vertical](QPainter& painter) {
        painter.setPen(QPen(QColor(0xA0, 0xA0, 0xA0), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(1.5, 1.5, 21, 21));
        painter.setPen(inkPen(2));
        // A horizontal flag wins, and vertical is then not looked at. The callers below pass only
        // one of the two.
        if (horizontal) {
            const qreal widths[] = {14, 9, 14, 9};
            for (int i = 0; i < 4; ++i) {
                // Only the short lines move. Width 14 starts at 5 in all three cases, as (24 - 14)
                // / 2 and 19 - 14 are both 5. Width 9 runs from 5 to 14 on the left, 7.5 to 16.5
                // centred and 10 to 19 on the right.
                qreal left = (Size - widths[i]) / 2;
                if (horizontal & Qt::AlignLeft)
                    left = 5;
                else if (horizontal & Qt::AlignRight)
                    left = 19 - widths[i];
                // Gives 5.5, 9.8, 14.1 and 18.4, all inside the frame, which spans 1.5 to 22.5.
                const qreal y = 5.5 + i * 4.3;
                painter.drawLine(QPointF(left, y), QPointF(left + widths[i], y));
            }
            return;
        }
        // The pair of lines lies at 10 and 14 for the middle, 5 and 9 for the top, 15 and 19 for
        // the bottom, so top and bottom mirror each other about 12.
        qreal top = 10;
        if (vertical & Qt::AlignTop)
            top = 5;
        else if (vertical & Qt::AlignBottom)
            top = 15;
        for (const qreal y : {top, top + 4})
            painter.drawLine(QPointF(5, y), QPointF(19, y));
    }));
}

// A die: the build draws questions at random.
QIcon dieIcon()
{
    return QIcon(painted(Size, Size, [](QPainter& painter) {
        painter.setPen(inkPen(1.2));
        painter.setBrush(Paper);
        painter.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
        // Without a pen the pips keep their exact radius of 2; an outline would enlarge them.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Ink);
        for (const QPointF& pip :
             {QPointF(7, 7), QPointF(17, 7), QPointF(12, 12), QPointF(7, 17), QPointF(17, 17)})
            painter.drawEllipse(pip, 2, 2);
    }));
}

// Reads the application's style at the time of the call, so a later style change does not reach
// icons already handed out through this path.
QIcon standard(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

// A plain function pointer lets the table be constexpr and delays all painting until an icon is
// asked for, when the application exists.
struct IconSource
{
    const char* themeName;
    QIcon (*fallback)();
};

// Binds the pixmap at compile time, which gives a function without parameters that fits
// IconSource::fallback.
template <QStyle::StandardPixmap Pixmap> QIcon standardIcon()
{
    return standard(Pixmap);
}

template <Qt::AlignmentFlag Horizontal> QIcon alignedAcross()
{
    return alignmentIcon(Horizontal, {});
}

// The empty horizontal flags send alignmentIcon to its vertical branch.
template <Qt::AlignmentFlag Vertical> QIcon alignedDown()
{
    return alignmentIcon({}, Vertical);
}

// Rows have to stay in the order of ActionIcon, since the enumerator is the index. The compiler
// rejects a surplus row but not a swapped or missing one; a missing row would leave a null
// fallback at the end, which actionIcon would call.
constexpr std::array<IconSource, int(ActionIcon::Count)> Sources{{
    {"edit-undo", &standardIcon<QStyle::SP_ArrowBack>},
    {"edit-redo", &standardIcon<QStyle::SP_ArrowForward>},
    {"edit-copy", &copyIcon},
    {"edit-cut", &cutIcon},
    {"edit-paste", &pasteIcon},
    {"edit-clear", &deleteSelectionIcon},
    {"edit-delete", &standardIcon<QStyle::SP_TrashIcon>},
    {"camera-photo", &cameraIcon},
    {"document-open", &standardIcon<QStyle::SP_DialogOpenButton>},
    {"document-new", &newFilePageIcon},
    {"list-add", &newItemIcon},
    {"go-top", &standardIcon<QStyle::SP_FileDialogToParent>},
    {"go-up", &standardIcon<QStyle::SP_ArrowUp>},
    {"go-down", &standardIcon<QStyle::SP_ArrowDown>},
    {"go-previous", &standardIcon<QStyle::SP_ArrowBack>},
    {"dialog-ok", &standardIcon<QStyle::SP_DialogApplyButton>},
    {"document-edit", &pencilIcon},
    {"document-open", &standardIcon<QStyle::SP_FileDialogContentsView>},
    {"format-justify-left", &alignedAcross<Qt::AlignLeft>},
    {"format-justify-center", &alignedAcross<Qt::AlignHCenter>},
    {"format-justify-right", &alignedAcross<Qt::AlignRight>},
    {"align-vertical-top", &alignedDown<Qt::AlignTop>},
    {"align-vertical-center", &alignedDown<Qt::AlignVCenter>},
    {"align-vertical-bottom", &alignedDown<Qt::AlignBottom>},
    {"roll", &dieIcon},
    {"edit-clear-all", &standardIcon<QStyle::SP_DialogResetButton>},
    {"dialog-information", &standardIcon<QStyle::SP_MessageBoxInformation>},
    {"server-database", &standardIcon<QStyle::SP_DriveHDIcon>},
}};

} // namespace

QIcon actionIcon(ActionIcon action)
{
    // The index is unchecked: action has to be a real action, as Count is one past the last row.
    const IconSource& source = Sources[std::size_t(action)];
    // The fallback is an argument, so it is produced even when the theme has the icon.
    return QIcon::fromTheme(QString::fromLatin1(source.themeName), source.fallback());
}
