#include "Errors.h"
#include "PlainZlib.h"
#include "Zlib.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(11);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

QByteArray fromDevice(const QByteArray& compressed, qsizetype maxOutput)
{
    QBuffer buffer;
    buffer.setData(compressed);
    buffer.open(QIODevice::ReadOnly);
    return Zlib::DecompressFromDevice(buffer, maxOutput);
}

} // namespace

class TestZlib : public QObject
{
    Q_OBJECT
private slots:
    void decompress_data();
    void decompress();
    void cutStreamIsZlibError();
    void boundCoversHighestRatio();
};

void TestZlib::decompress_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<qsizetype>("maxOutput");
    QTest::addColumn<bool>("fits");

    const QByteArray zeros(3 << 20, '\0');
    QTest::newRow("empty") << QByteArray() << Zlib::Unbounded << true;
    QTest::newRow("text") << QByteArray("some text, some text, some text") << Zlib::Unbounded
                          << true;
    QTest::newRow("larger than a chunk") << randomBytes(3 << 20) << Zlib::Unbounded << true;
    QTest::newRow("exactly the limit") << zeros << zeros.size() << true;
    QTest::newRow("one byte past the limit") << zeros << zeros.size() - 1 << false;
    QTest::newRow("empty within a zero limit") << QByteArray() << qsizetype(0) << true;
}

void TestZlib::decompress()
{
    QFETCH(QByteArray, plain);
    QFETCH(qsizetype, maxOutput);
    QFETCH(bool, fits);
    const QByteArray compressed = plainCompress(plain, 6);
    if (fits) {
        QCOMPARE(Zlib::Decompress(compressed, maxOutput), plain);
        QCOMPARE(fromDevice(compressed, maxOutput), plain);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(EZlibError, Zlib::Decompress(compressed, maxOutput));
    QVERIFY_THROWS_EXCEPTION(EZlibError, fromDevice(compressed, maxOutput));
}

void TestZlib::cutStreamIsZlibError()
{
    const QByteArray compressed = plainCompress(randomBytes(300000) + QByteArray(300000, 'z'), 1);
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(2), compressed.size() / 2,
                           compressed.size() - 4, compressed.size() - 1}) {
        const QByteArray cut = compressed.left(size);
        QVERIFY_THROWS_EXCEPTION(EZlibError, Zlib::Decompress(cut));
        QVERIFY_THROWS_EXCEPTION(EZlibError, fromDevice(cut, Zlib::Unbounded));
    }
}

// Readers refuse a length past MaxRemaining, so it must never fall below
// what the stream really holds, even at deflate's highest ratio.
void TestZlib::boundCoversHighestRatio()
{
    const QByteArray zeros(8 << 20, '\0');
    const QByteArray compressed = plainCompress(zeros, 9);
    Zlib::TInflater inflater(compressed.constData(), compressed.size());
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    qsizetype read = 0;
    while (true) {
        QVERIFY2(inflater.MaxRemaining() >= zeros.size() - read, qPrintable(QString::number(read)));
        const qsizetype got = inflater.Read(piece.data(), piece.size());
        if (got == 0)
            break;
        read += got;
    }
    QCOMPARE(read, zeros.size());
    QCOMPARE(inflater.MaxRemaining(), 0);
}

QTEST_GUILESS_MAIN(TestZlib)
#include "tst_zlib.moc"
