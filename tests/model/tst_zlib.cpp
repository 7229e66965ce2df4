/*
 * Tests decompression of zlib streams against data compressed by plainCompress. One group covers
 * the one-shot calls, from memory and from a device, with output limits and cut input. Another
 * reads through an Inflater piece by piece and watches its upper bound. The last sends several
 * streams through a single ReusedInflater, where state or buffer space left by one stream could
 * affect the next.
 */
#include "Errors.h"
#include "PlainZlib.h"
#include "Zlib.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// The fixed seed gives the same bytes on every run, and such data hardly compresses, so its
// streams stay long. The buffer is filled in 4-byte words, 175 for a size of 700, so size must be
// a multiple of 4 or the last bytes stay uninitialized.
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
    // Must come before open: QBuffer ignores setData while it is open.
    buffer.setData(compressed);
    buffer.open(QIODevice::ReadOnly);
    return Zlib::decompressFromDevice(buffer, maxOutput);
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
    void reusedInflaterStartsEveryStreamAfresh_data();
    void reusedInflaterStartsEveryStreamAfresh();
    void reusedInflaterBound_data();
    void reusedInflaterBound();
};

void TestZlib::decompress_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<qsizetype>("maxOutput");
    QTest::addColumn<bool>("fits");

    // Zeros shrink to a tiny stream, so the limit rows show that the output is counted and not the
    // input.
    const QByteArray zeros(3 << 20, '\0');
    QTest::newRow("empty") << QByteArray() << Zlib::Unbounded << true;
    QTest::newRow("text") << QByteArray("some text, some text, some text") << Zlib::Unbounded
                          << true;
    QTest::newRow("larger than a chunk") << randomBytes(3 << 20) << Zlib::Unbounded << true;
    QTest::newRow("exactly the limit") << zeros << zeros.size() << true;
    QTest::newRow("one byte past the limit") << zeros << zeros.size() - 1 << false;
    // Zero is a real limit that an empty result meets, not another way to say Unbounded.
    QTest::newRow("empty within a zero limit") << QByteArray() << qsizetype(0) << true;
}

// Each row goes through both the memory and the device path, which must agree on the result and on
// the limit.
void TestZlib::decompress()
{
    QFETCH(QByteArray, plain);
    QFETCH(qsizetype, maxOutput);
    QFETCH(bool, fits);
    const QByteArray compressed = plainCompress(plain, 6);
    if (fits) {
        QCOMPARE(Zlib::decompress(compressed, maxOutput), plain);
        QCOMPARE(fromDevice(compressed, maxOutput), plain);
        return;
    }
    QVERIFY_THROWS_EXCEPTION(ZlibError, Zlib::decompress(compressed, maxOutput));
    QVERIFY_THROWS_EXCEPTION(ZlibError, fromDevice(compressed, maxOutput));
}

void TestZlib::cutStreamIsZlibError()
{
    const QByteArray compressed = plainCompress(randomBytes(300000) + QByteArray(300000, 'z'), 1);
    // A zlib stream is a 2-byte header, the deflate data and a 4-byte check sum. Size 2 leaves
    // just the header. Cutting 4 bytes leaves all the data but no check sum, and cutting 1 leaves
    // the check sum incomplete; both must fail although the content could be decoded in full. Half
    // falls within the random part, which makes up nearly the whole stream.
    for (qsizetype size : {qsizetype(0), qsizetype(1), qsizetype(2), compressed.size() / 2,
                           compressed.size() - 4, compressed.size() - 1}) {
        const QByteArray cut = compressed.left(size);
        QVERIFY_THROWS_EXCEPTION(ZlibError, Zlib::decompress(cut));
        QVERIFY_THROWS_EXCEPTION(ZlibError, fromDevice(cut, Zlib::Unbounded));
    }
}

// Readers refuse a length past maxRemaining, so it must never fall below
// what the stream really holds, even at deflate's highest ratio.
void TestZlib::boundCoversHighestRatio()
{
    // Deflate reaches at most about 1032 to 1, so these 8,388,608 zeros shrink to some eight
    // thousand bytes. A bound that assumed a lower ratio would fall short here.
    const QByteArray zeros(8 << 20, '\0');
    const QByteArray compressed = plainCompress(zeros, 9);
    Zlib::Inflater inflater(compressed.constData(), compressed.size());
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    qsizetype read = 0;
    while (true) {
        // Checked before each read, including the one that returns 0, so the bound has to hold at
        // every point of the stream. On failure the message gives the number of bytes read so far.
        QVERIFY2(inflater.maxRemaining() >= zeros.size() - read, qPrintable(QString::number(read)));
        const qsizetype got = inflater.read(piece.data(), piece.size());
        if (got == 0)
            break;
        read += got;
    }
    QCOMPARE(read, zeros.size());
    // At the end the bound must be exact, so that a reader refuses any further length.
    QCOMPARE(inflater.maxRemaining(), 0);
}

void TestZlib::reusedInflaterStartsEveryStreamAfresh_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<qsizetype>("maxOutput");
    QTest::addColumn<bool>("fails");

    const QByteArray good = plainCompress(randomBytes(3000), 6);
    QByteArray badChecksum = good;
    // Flips one bit in the last byte of the check sum: the data decodes without error, and only
    // the final comparison can notice.
    badChecksum[badChecksum.size() - 1] = char(badChecksum.back() ^ 1);
    QByteArray badBlock = good;
    // Byte 2 is the first after the header. The low three bits of 0xff mark a final block of type
    // 3, which deflate reserves, so decoding fails at once.
    badBlock[2] = char(0xff);

    QTest::newRow("cut in half") << good.left(good.size() / 2) << Zlib::Unbounded << true;
    QTest::newRow("header only") << good.left(2) << Zlib::Unbounded << true;
    QTest::newRow("empty input") << QByteArray() << Zlib::Unbounded << true;
    QTest::newRow("not zlib") << QByteArray("plain text, not a stream") << Zlib::Unbounded << true;
    QTest::newRow("damaged block") << badBlock << Zlib::Unbounded << true;
    QTest::newRow("wrong check sum") << badChecksum << Zlib::Unbounded << true;
    QTest::newRow("past the limit")
        << plainCompress(QByteArray(100000, 'z'), 6) << qsizetype(5000) << true;
    QTest::newRow("larger than the kept buffer")
        << plainCompress(randomBytes(Zlib::ReusedInflater::KeptBufferSize * 2), 6)
        << Zlib::Unbounded << false;
    QTest::newRow("whole") << good << Zlib::Unbounded << false;
}

// One inflater serves stream after stream: whatever one leaves behind, the
// next comes out whole.
void TestZlib::reusedInflaterStartsEveryStreamAfresh()
{
    QFETCH(QByteArray, before);
    QFETCH(qsizetype, maxOutput);
    QFETCH(bool, fails);

    // The same object serves all five calls. A small stream comes first so that the row's stream
    // meets a used inflater; then small, large and small again check that neither a failure nor a
    // change of size leaves anything behind.
    Zlib::ReusedInflater inflater;
    const QByteArray small = randomBytes(700);
    const QByteArray large = randomBytes(40000);
    QCOMPARE(inflater.inflate(plainCompress(small, 1)).toByteArray(), small);
    if (fails)
        QVERIFY_THROWS_EXCEPTION(ZlibError, inflater.inflate(before, maxOutput));
    else
        QCOMPARE(inflater.inflate(before, maxOutput).toByteArray(), Zlib::decompress(before));
    QCOMPARE(inflater.inflate(plainCompress(small, 1)).toByteArray(), small);
    QCOMPARE(inflater.inflate(plainCompress(large, 1)).toByteArray(), large);
    QCOMPARE(inflater.inflate(plainCompress(small, 1)).toByteArray(), small);
}

void TestZlib::reusedInflaterBound_data()
{
    QTest::addColumn<qsizetype>("previous");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qsizetype>("maxOutput");
    QTest::addColumn<bool>("fits");

    // A stream before leaves a buffer larger than the next stream may fill.
    for (qsizetype previous : {qsizetype(0), qsizetype(200000)}) {
        // The suffix keeps the row names distinct, as the loop adds the same four cases twice.
        const QByteArray before = previous ? QByteArray(", after a larger stream") : "";
        QTest::addRow("exactly the limit%s", before.constData())
            << previous << qsizetype(70000) << qsizetype(70000) << true;
        // After a stream of 200,000 bytes, a buffer grown for it could hold 70,001, so the limit
        // of 70,000 has to be enforced separately from the space at hand.
        QTest::addRow("one byte past%s", before.constData())
            << previous << qsizetype(70001) << qsizetype(70000) << false;
        QTest::addRow("empty, limit 0%s", before.constData())
            << previous << qsizetype(0) << qsizetype(0) << true;
        QTest::addRow("one byte, limit 0%s", before.constData())
            << previous << qsizetype(1) << qsizetype(0) << false;
    }
}

void TestZlib::reusedInflaterBound()
{
    QFETCH(qsizetype, previous);
    QFETCH(qsizetype, size);
    QFETCH(qsizetype, maxOutput);
    QFETCH(bool, fits);

    Zlib::ReusedInflater inflater;
    // Run only for what it leaves in the inflater; the result is not needed. With previous at 0
    // the stream under test is the first one.
    if (previous > 0)
        inflater.inflate(plainCompress(QByteArray(previous, 'p'), 6));
    const QByteArray data(size, 'b');
    const QByteArray stream = plainCompress(data, 6);
    if (fits)
        QCOMPARE(inflater.inflate(stream, maxOutput).toByteArray(), data);
    else
        QVERIFY_THROWS_EXCEPTION(ZlibError, inflater.inflate(stream, maxOutput));
}

// These tests need no GUI either, only a QCoreApplication.
QTEST_GUILESS_MAIN(TestZlib)
#include "tst_zlib.moc"
