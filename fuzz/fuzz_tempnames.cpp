// The names temporary files get from text that comes from outside: the input
// is read both as UTF-16 code units (so lone and split surrogates occur) and
// as UTF-8, and every name made from it is checked against what its maker
// promises.
#include "FileSystem.h"
#include "FuzzSupport.h"
#include "MediaTempFiles.h"
#include "TempFiles.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace {

// The bytes the system is given for text: a lone surrogate becomes the three
// bytes of the replacement character (QString::toUtf8 would give one "?").
QByteArray stored(const QString& text)
{
    return QFile::encodeName(text);
}

qsizetype storedSize(const QString& text)
{
    return stored(text).size();
}

// Whether text is cut at index inside a surrogate pair.
bool splitsPair(const QString& text, qsizetype index)
{
    return index > 0 && index < text.size() && text[index - 1].isHighSurrogate() &&
           text[index].isLowSurrogate();
}

// cut is the start of text, ends on a character boundary and is the longest
// such start that fits maxBytes.
void checkCut(const QString& text, const QString& cut, qsizetype maxBytes)
{
    if (!text.startsWith(cut))
        Fuzz::broken("a cut name is a start of its text");
    if (storedSize(cut) > maxBytes)
        Fuzz::broken("a cut name fits its byte limit");
    if (splitsPair(text, cut.size()))
        Fuzz::broken("a cut name does not split a surrogate pair");
    if (!stored(text).startsWith(stored(cut)))
        Fuzz::broken("a cut name does not split a UTF-8 sequence");
    if (cut.size() < text.size()) {
        const qsizetype next = cut.size() + (splitsPair(text, cut.size() + 1) ? 2 : 1);
        if (storedSize(text.left(next)) <= maxBytes)
            Fuzz::broken("a cut name keeps every character that fits");
    }
}

void checkFittedName(const QString& base, const QString& tail)
{
    const QString name = TempFiles::fittedName(base, tail);
    if (storedSize(name) > FileSystem::MaxNameBytes)
        Fuzz::broken("a fitted name fits the file system's limit");
    if (storedSize(tail) > FileSystem::MaxNameBytes) {
        checkCut(base + tail, name, FileSystem::MaxNameBytes);
        return;
    }
    if (!name.endsWith(tail))
        Fuzz::broken("a fitted name keeps a tail that fits whole");
    const QString kept = name.chopped(tail.size());
    checkCut(base, kept, FileSystem::MaxNameBytes - storedSize(tail));
}

bool isUnsafe(QChar c)
{
    return c.category() == QChar::Other_Control || QStringView(u"\"*/:<>?\\|").contains(c);
}

// A plain name of one file in folder: nothing the system or a path would
// read as a separator, an end or a step out, and stored under the very name
// the program keeps for it.
void checkPlainName(const QString& name)
{
    if (name.isEmpty() || name.count(QLatin1Char('.')) == name.size())
        Fuzz::broken("a safe name is neither empty nor dots only");
    for (const QChar c : name) {
        if (isUnsafe(c))
            Fuzz::broken("a safe name holds no separator, NUL or control character");
    }
    if (storedSize(name) > FileSystem::MaxNameBytes)
        Fuzz::broken("a safe name fits the file system's limit");
    // Read back as the folder's listing reads names: a byte-order mark at
    // the start stays.
    QStringDecoder listed(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    if (QString(listed(stored(name))) != name)
        Fuzz::broken("a safe name is stored under the name the program keeps");
    const QString folder = QStringLiteral("/tmp/folder");
    const QString path = QDir::cleanPath(QDir(folder).filePath(name));
    if (path != folder + QLatin1Char('/') + name)
        Fuzz::broken("a safe name stays inside its folder");
}

void checkSafeFileName(const QString& text)
{
    const QString safe = TempFiles::safeFileName(text);
    checkPlainName(safe);
    // The media copy's full name, with its time stamp and number.
    checkPlainName(MediaTempFiles::makeTempFileName(text));
    if (safe == QLatin1String("_"))
        return;
    // Every character kept is the text's own or "_" for one replaced; the
    // name is a start of the text, or a start of its base name followed by
    // its whole extension when that is short.
    QString replaced = text;
    for (qsizetype i = 0; i < replaced.size(); ++i) {
        if (splitsPair(replaced, i + 1))
            ++i;
        else if (isUnsafe(replaced[i]) || replaced[i].isSurrogate())
            replaced[i] = QLatin1Char('_');
    }
    const qsizetype dot = replaced.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? replaced.mid(dot) : QString();
    if (extension.isEmpty() || extension.size() > 16) {
        checkCut(replaced, safe, FileSystem::MaxNameBytes);
        return;
    }
    if (!safe.endsWith(extension))
        Fuzz::broken("a safe name keeps a short extension whole");
    checkCut(replaced.left(dot), safe.chopped(extension.size()),
             FileSystem::MaxNameBytes - storedSize(extension));
}

void checkText(const QString& text, qsizetype maxBytes, qsizetype split)
{
    checkCut(text, FileSystem::cutToUtf8Bytes(text, maxBytes), maxBytes);
    checkFittedName(text.left(split), text.mid(split));
    checkSafeFileName(text);
}

} // namespace

// The first byte is the byte limit of the cut, the second where the text is
// split into base and tail; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype maxBytes = data[0];
    const QByteArray bytes = Fuzz::bytes(data + 2, size - 2);
    const QString utf16(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    const QString utf8 = QString::fromUtf8(bytes);
    checkText(utf16, maxBytes, qMin<qsizetype>(data[1], utf16.size()));
    checkText(utf8, maxBytes, qMin<qsizetype>(data[1], utf8.size()));
    return 0;
}
