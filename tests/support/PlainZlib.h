#pragma once

#include <QByteArray>

// zlib called directly, so that fixtures and checks do not go through the
// code under test. Both return an empty array when zlib fails.
QByteArray plainCompress(const QByteArray& data, int level);
QByteArray plainInflate(const QByteArray& compressed, qsizetype expectedSize);
