#pragma once

#include <QByteArray>
#include <QStringView>

// The UTF-8 bytes of a text for a writer to copy, ended by a NUL for a C
// library. Most texts the file writers see are short and ASCII: those are
// narrowed into the object itself rather than into a new QByteArray for
// every value.
class Utf8Text
{
public:
    explicit Utf8Text(QStringView text)
    {
        if (text.size() < qsizetype(sizeof m_ascii) && narrowAscii(text)) {
            m_data = m_ascii;
            m_size = text.size();
            return;
        }
        m_converted = text.toUtf8();
        m_data = m_converted.constData();
        m_size = m_converted.size();
    }
    Utf8Text(const Utf8Text&) = delete;
    Utf8Text& operator=(const Utf8Text&) = delete;

    const char* data() const { return m_data; }
    qsizetype size() const { return m_size; }

private:
    bool narrowAscii(QStringView text)
    {
        char16_t seen = 0;
        const char16_t* units = text.utf16();
        for (qsizetype i = 0; i < text.size(); ++i) {
            seen |= units[i];
            m_ascii[i] = char(units[i]);
        }
        m_ascii[text.size()] = '\0';
        return seen < 0x80;
    }

    char m_ascii[256];
    QByteArray m_converted;
    const char* m_data = nullptr;
    qsizetype m_size = 0;
};
