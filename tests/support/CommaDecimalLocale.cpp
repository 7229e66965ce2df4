/*
 * Saves the C and Qt locales, switches both to German, and puts the saved ones back on
 * destruction.
 */
#include "CommaDecimalLocale.h"

#include <QProcess>
#include <clocale>

namespace {
constexpr const char* LocaleName = "de_DE.UTF-8";
}

// setlocale with nullptr only queries; its result may be overwritten by the next call, so the name
// is copied into a QByteArray.
CommaDecimalLocale::CommaDecimalLocale()
    : m_previousQtLocale(QLocale()), m_previousNumeric(std::setlocale(LC_NUMERIC, nullptr))
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    if (std::setlocale(LC_NUMERIC, LocaleName))
        return;
    m_compiledLocales = std::make_unique<QTemporaryDir>();
    const QString target = m_compiledLocales->filePath(QString::fromLatin1(LocaleName));
    QProcess::execute(QStringLiteral("localedef"),
                      {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                       QStringLiteral("UTF-8"), target});
    // glibc looks in LOCPATH when setlocale runs, so this must come before the second attempt,
    // whose outcome isActive() shows.
    qputenv("LOCPATH", m_compiledLocales->path().toLocal8Bit());
    std::setlocale(LC_NUMERIC, LocaleName);
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    std::setlocale(LC_NUMERIC, m_previousNumeric.constData());
    if (m_compiledLocales)
        qunsetenv("LOCPATH");
    QLocale::setDefault(m_previousQtLocale);
}

bool CommaDecimalLocale::isActive() const
{
    return std::localeconv()->decimal_point == QByteArrayLiteral(",");
}
