#include "CommaDecimalLocale.h"

#include <QProcess>
#include <clocale>

namespace {
constexpr const char* LocaleName = "de_DE.UTF-8";
}

CommaDecimalLocale::CommaDecimalLocale()
    : fPreviousQtLocale(QLocale()), fPreviousNumeric(std::setlocale(LC_NUMERIC, nullptr))
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (std::setlocale(LC_NUMERIC, LocaleName))
        return;
    fCompiledLocales = std::make_unique<QTemporaryDir>();
    const QString target = fCompiledLocales->filePath(QString::fromLatin1(LocaleName));
    QProcess::execute(QStringLiteral("localedef"),
                      {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                       QStringLiteral("UTF-8"), target});
    qputenv("LOCPATH", fCompiledLocales->path().toLocal8Bit());
    std::setlocale(LC_NUMERIC, LocaleName);
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    std::setlocale(LC_NUMERIC, fPreviousNumeric.constData());
    if (fCompiledLocales)
        qunsetenv("LOCPATH");
    QLocale::setDefault(fPreviousQtLocale);
}

bool CommaDecimalLocale::IsActive() const
{
    return std::localeconv()->decimal_point == QByteArrayLiteral(",");
}
