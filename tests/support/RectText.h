#pragma once

#include <QByteArray>
#include <QRectF>
#include <QString>

// A rectangle for failure messages: "(x, y) w x h". QTest::toString gives
// a string the caller must free, which QVERIFY2 messages never do.
inline QByteArray rectText(const QRectF& r)
{
    return QStringLiteral("(%1, %2) %3 x %4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toUtf8();
}
