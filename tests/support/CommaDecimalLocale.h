#pragma once

#include <QLocale>
#include <QTemporaryDir>
#include <memory>

// Puts the process under a locale whose decimal separator is a comma, for
// both the C library (LC_NUMERIC) and Qt's default QLocale, and restores the
// previous ones when it goes out of scope. When the system has no German
// locale installed, one is compiled into a temporary folder with localedef.
class CommaDecimalLocale
{
public:
    CommaDecimalLocale();
    ~CommaDecimalLocale();
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

    // True when the C library now formats numbers with a comma.
    bool isActive() const;

private:
    QLocale m_previousQtLocale;
    QByteArray m_previousNumeric;
    std::unique_ptr<QTemporaryDir> m_compiledLocales;
};
