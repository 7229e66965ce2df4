#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

// Pictures of the program's dialogs, painted at run time so that no image
// files need to travel with the program.

// A pixmap of the given size, transparent, painted by paint(QPainter&).
template <typename Paint> QPixmap painted(int width, int height, Paint paint)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return pixmap;
}

// The flag shown beside a language in the language boxes (0 English,
// 1 Azerbaijani, 2 Russian, 3 Turkish); a null icon for any other index.
QIcon languageFlag(int languageIndex);
// The program's logo as the login window shows it.
QPixmap programLogo();
// The eye of the buttons that show a password while they are held.
QIcon eyeIcon();
// A small rounded square of colour with a white letter: the images of the
// exam trees' rows.
QIcon letterIcon(const QColor& color, QChar letter);
