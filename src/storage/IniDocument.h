#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// The text of the per-user settings file in the INI form that QSettings
// reads and writes, so that files written by either read the same with
// both. A key is "<section>/<name>"; a key of the [General] section is
// its name alone.
//
// Reading follows QSettings' rules: quoted values, backslash escapes,
// comments after ';', comma lists, "%XX" escapes in names and the "@"
// forms of values ("@@" for a text starting with '@', "@Invalid()",
// "@ByteArray(...)"; the other "@" forms read as their text). Changing
// the text keeps every other entry as its bytes stand; comments go, and
// sections that appear twice become one, as with QSettings.
class IniDocument
{
public:
    explicit IniDocument(const QByteArray& text = {});

    // The value stored under key: a QString, a QStringList for a comma
    // list, a QByteArray; invalid when there is none.
    QVariant value(const QString& key) const;
    // The names of the section's values.
    QStringList childKeys(const QString& section) const;

    void setValue(const QString& key, const QString& text);
    // Removes the key and every key below it; an empty key removes all.
    void remove(const QString& key);

    QByteArray toBytes() const;

private:
    struct Entry
    {
        QString key;
        QByteArray line;  // "<name>=<value>" as it stands in the file
        qsizetype equals; // where the value starts, less one
    };
    struct Section
    {
        QString name;
        QByteArray header;
        QList<Entry> entries;
    };

    Section& section(const QString& name);
    void addEntry(Section& section, Entry entry);

    QList<Section> m_sections;
};
