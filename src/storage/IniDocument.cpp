/*
 * Turns INI text into sections of entries and back. The constructor lets nextLine cut the text
 * into headers and values and keeps each value as raw bytes with the position of its '='. value()
 * decodes those bytes anew at each call through ValueReader, so reading never alters what
 * toBytes() writes. setValue() makes new bytes through escapedName and escapedText, which must
 * stay the inverse of unescapedName and ValueReader. One key can stand in two sections, so lookups
 * and removals go through all of them.
 */
#include "IniDocument.h"

#include <QByteArrayView>
#include <algorithm>

namespace {

bool isLineSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isHexDigit(char16_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// One entry or section header: where it starts in the text, how long it is
// and where its first '=' outside quotes stands within it (-1: none).
struct Line
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
};

// The next line from pos. A line ends at a line break or a ';' outside
// quotes; a quoted part and a backslash carry it past a line break, and a
// line that starts with ';' is a comment that is skipped.
bool nextLine(QByteArrayView data, qsizetype& pos, Line& line)
{
    const qsizetype size = data.size();
    qsizetype start = pos;
    while (start < size && isLineSpace(data[start]))
        ++start;
    qsizetype equals = -1;
    bool quoted = false;
    bool ended = false;
    qsizetype i = start;
    while (i < size && !ended) {
        const char c = data[i++];
        if (c == '=') {
            if (!quoted && equals < 0)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1)
                ++start;
            else if (!quoted)
                ended = true;
        } else if (c == '\\') {
            // The character after a backslash is taken along unseen, so an escaped quote does not
            // toggle quoted and an escaped line break does not end the line. A two-character break
            // such as \r\n counts as one.
            if (i < size) {
                const char escaped = data[i++];
                if (i < size &&
                    ((escaped == '\n' && data[i] == '\r') || (escaped == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            // A ';' in first place starts a comment. It is skipped up to the next text, which
            // becomes the new start; equals is still -1 here, as nothing of a line has been read
            // yet.
            if (i == start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isLineSpace(data[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                ended = true;
            }
        }
    }
    // The character that ended the line stays for the next call. A line break is skipped there as
    // leading space, and a ';' then stands in first place, so what follows it up to the line break
    // is dropped as a comment.
    if (ended)
        --i;
    pos = i;
    // The position of '=' is made relative to the line. For a=1 followed by a line break, start is
    // 0, i stops at 3, and the line has length 3 and equals 1.
    line = {start, i - start, equals < 0 ? -1 : equals - start};
    return line.length > 0;
}

// A section or value name: '\' stands for '/', "%XX" and "%UXXXX" for the
// character of that code.
QString unescapedName(QByteArrayView raw)
{
    const QString text = QString::fromUtf8(raw);
    QString name;
    name.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'\\') {
            name += u'/';
            ++i;
            continue;
        }
        if (c != u'%' || i == text.size() - 1) {
            name += c;
            ++i;
            continue;
        }
        // %U0416 takes four digits after the 'U' and gives U+0416; %41 takes two and gives 'A'.
        const bool wide = text[i + 1] == u'U';
        const qsizetype first = i + 1 + (wide ? 1 : 0);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code =
            first + digits <= text.size() ? text.mid(first, digits).toUShort(&ok, 16) : 0;
        // Digits that are missing or not hexadecimal leave the '%' as plain text, and reading goes
        // on with the character after it, so 100%zz comes back unchanged.
        if (!ok) {
            name += u'%';
            ++i;
            continue;
        }
        name += QChar(code);
        i = first + digits;
    }
    return name;
}

// The inverse of unescapedName. A space becomes %20 and U+0416 becomes %U0416; a backslash itself
// becomes %5C, because a bare one would be read back as '/'.
QByteArray escapedName(const QString& name)
{
    QByteArray raw;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == '/')
            raw += '\\';
        else if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                 u == '_' || u == '-' || u == '.')
            raw += char(u);
        else if (u <= 0xFF)
            raw += '%' + QByteArray::number(u, 16).toUpper().rightJustified(2, '0');
        else
            raw += "%U" + QByteArray::number(u, 16).toUpper().rightJustified(4, '0');
    }
    return raw;
}

// [General] gives the empty name, which fullKey leaves out of the key. [%General] stands for a
// section that is really called General; its '%' must be dropped here because unescapedName would
// keep it.
QString sectionName(QByteArrayView raw)
{
    if (raw.compare("general", Qt::CaseInsensitive) == 0)
        return {};
    if (raw.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(raw.sliced(1));
    return unescapedName(raw);
}

QByteArray sectionHeader(const QString& name)
{
    if (name.isEmpty())
        return "[General]";
    const QByteArray raw = escapedName(name);
    return '[' + (raw.compare("general", Qt::CaseInsensitive) == 0 ? '%' + raw : raw) + ']';
}

// A text as a value: quoted when it holds ';', ',' or '=' or starts or ends
// with a blank, control characters and '"' and '\' escaped, the rest in
// UTF-8. A text starting with '@' gets a second one, so that it is not read
// as one of the "@" forms.
QByteArray escapedText(const QString& text)
{
    const QString stored = text.startsWith(u'@') ? u'@' + text : text;
    QByteArray raw;
    // Plain characters are gathered as UTF-16 and converted together, since the two halves of a
    // surrogate pair give valid UTF-8 only when they are converted as one text.
    QString plain;
    bool quoted = false;
    // After "\0" or "\xNN" a hex digit would be read as part of the code.
    bool escapeHexDigit = false;
    const auto escape = [&](const QByteArray& code) {
        raw += plain.toUtf8();
        plain.clear();
        raw += code;
    };
    for (const QChar c : stored) {
        const char16_t u = c.unicode();
        if (u == ';' || u == ',' || u == '=')
            quoted = true;
        // The flag stays set after this escape, as the next hex digit would be swallowed again: a
        // zero character followed by bc is written \0\x62\x63.
        if (escapeHexDigit && isHexDigit(u)) {
            escape("\\x" + QByteArray::number(u, 16));
            continue;
        }
        escapeHexDigit = false;
        static constexpr std::pair<char16_t, const char*> Codes[] = {
            {u'\a', "\\a"}, {u'\b', "\\b"}, {u'\f', "\\f"}, {u'\n', "\\n"}, {u'\r', "\\r"},
            {u'\t', "\\t"}, {u'\v', "\\v"}, {u'"', "\\\""}, {u'\\', "\\\\"}};
        const auto* code = std::find_if(std::begin(Codes), std::end(Codes),
                                        [u](const auto& entry) { return entry.first == u; });
        if (code != std::end(Codes)) {
            escape(code->second);
        } else if (u == 0) {
            escape("\\0");
            escapeHexDigit = true;
        } else if (u < 0x20) {
            escape("\\x" + QByteArray::number(u, 16));
            escapeHexDigit = true;
        } else {
            plain += c;
        }
    }
    raw += plain.toUtf8();
    if (quoted || raw.startsWith(' ') || raw.endsWith(' '))
        raw = '"' + raw + '"';
    return raw;
}

QVariant textToVariant(const QString& text)
{
    if (text.startsWith(u'@')) {
        if (text.startsWith(QLatin1String("@ByteArray(")) && text.endsWith(u')'))
            return text.mid(11, text.size() - 12).toLatin1();
        if (text == QLatin1String("@Invalid()"))
            return {};
        if (text.startsWith(QLatin1String("@@")))
            return text.mid(1);
    }
    return text;
}

QVariant listToVariant(const QStringList& items)
{
    QStringList texts;
    for (const QString& item : items) {
        // One item with a single '@' makes the whole list a list of variants, converted anew from
        // the first item, because a text list could not hold an invalid value or a byte array.
        if (item.startsWith(u'@') && !item.startsWith(QLatin1String("@@"))) {
            QVariantList values;
            for (const QString& each : items)
                values.append(textToVariant(each));
            return values;
        }
        texts.append(item.startsWith(u'@') ? item.mid(1) : item);
    }
    return texts;
}

// Reads a value the way QSettings does: blanks around unquoted parts go,
// quotes keep them, backslash escapes as in C (and a backslash before a
// line break continues the value), a comma outside quotes makes a list.
class ValueReader
{
public:
    explicit ValueReader(QByteArrayView raw) : m_raw(raw) {}

    // Walks the bytes once and gathers the current item in m_current; a comma outside quotes moves
    // it to m_items. For a , "b " the run 'a ' is chopped to 'a' at the comma, the quotes then
    // keep the blank of the second item, and result() returns the list of 'a' and 'b '.
    QVariant read()
    {
        skipBlanks();
        while (m_pos < m_raw.size()) {
            const char c = m_raw[m_pos];
            if (c == '\\') {
                if (!readEscape())
                    return result();
            } else if (c == '"') {
                ++m_pos;
                m_currentQuoted = true;
                m_inQuotes = !m_inQuotes;
                if (!m_inQuotes)
                    skipBlanks();
            } else if (c == ',' && !m_inQuotes) {
                chopBlanks();
                m_items.append(m_current);
                m_list = true;
                m_current.clear();
                m_currentQuoted = false;
                ++m_pos;
                skipBlanks();
            } else {
                // The search starts one past m_pos so that a comma inside quotes, which stops the
                // run before it, is taken as text here. The stop characters are ASCII, so a run
                // never splits a UTF-8 sequence.
                qsizetype end = m_pos + 1;
                while (end < m_raw.size() && m_raw[end] != '\\' && m_raw[end] != '"' &&
                       m_raw[end] != ',')
                    ++end;
                m_current += QString::fromUtf8(m_raw.sliced(m_pos, end - m_pos));
                m_pos = end;
            }
        }
        chopBlanks();
        return result();
    }

private:
    QVariant result()
    {
        if (!m_list)
            return textToVariant(m_current);
        m_items.append(m_current);
        return listToVariant(m_items);
    }

    void skipBlanks()
    {
        while (m_pos < m_raw.size() && isBlank(m_raw[m_pos]))
            ++m_pos;
        m_kept = m_current.size();
    }

    void chopBlanks()
    {
        if (m_currentQuoted)
            return;
        qsizetype end = m_current.size();
        while (end > m_kept && (m_current[end - 1] == u' ' || m_current[end - 1] == u'\t'))
            --end;
        m_current.truncate(end);
    }

    // Reads the escape at m_pos; false when it runs to the end of the value,
    // which then ends without its blanks chopped.
    bool readEscape()
    {
        ++m_pos;
        if (m_pos >= m_raw.size())
            return false;
        const char c = m_raw[m_pos++];
        static constexpr std::pair<char, char> Simple[] = {
            {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
            {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
        const auto* simple = std::find_if(std::begin(Simple), std::end(Simple),
                                          [c](const auto& entry) { return entry.first == c; });
        if (simple != std::end(Simple)) {
            m_current += QLatin1Char(simple->second);
        } else if (c == 'x') {
            if (m_pos >= m_raw.size())
                return false;
            if (hexValue(m_raw[m_pos]) >= 0 && !readCode(16, &hexValue, 0))
                return false;
        } else if (octalValue(c) >= 0) {
            // The first octal digit is already consumed and seeds the code: \101 gives 1, then 8,
            // then 65, the letter A.
            if (!readCode(8, &octalValue, char16_t(octalValue(c))))
                return false;
        } else if (c == '\n' || c == '\r') {
            if (m_pos < m_raw.size() && (m_raw[m_pos] == '\n' || m_raw[m_pos] == '\r') &&
                m_raw[m_pos] != c)
                ++m_pos;
        }
        // Any other escaped character is dropped.
        m_kept = m_current.size();
        return true;
    }

    // Takes as many digits as follow, with no fixed length, and keeps the low 16 bits: \x12345
    // gives 0x2345. False means that the digits reached the end of the value.
    bool readCode(int base, int (*digit)(char), char16_t code)
    {
        while (m_pos < m_raw.size() && digit(m_raw[m_pos]) >= 0)
            code = char16_t(code * base + digit(m_raw[m_pos++]));
        m_current += QChar(code);
        return m_pos < m_raw.size();
    }

    QByteArrayView m_raw;
    qsizetype m_pos = 0;
    QString m_current;
    QStringList m_items;
    qsizetype m_kept = 0; // the part of m_current no blank may be chopped from
    bool m_list = false;
    bool m_inQuotes = false;
    bool m_currentQuoted = false;
};

QString fullKey(const QString& section, const QString& name)
{
    return section.isEmpty() ? name : section + u'/' + name;
}

} // namespace

IniDocument::IniDocument(const QByteArray& text)
{
    QByteArrayView data(text);
    // A byte order mark left in place would hide the '[' of a header on the first line.
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    QString current;
    qsizetype pos = 0;
    Line line;
    while (nextLine(data, pos, line)) {
        const QByteArrayView bytes = data.sliced(line.start, line.length);
        if (bytes.startsWith('[')) {
            const qsizetype close = bytes.indexOf(']');
            current =
                sectionName(bytes.sliced(1, (close < 0 ? bytes.size() : close) - 1).trimmed());
            continue;
        }
        // A line without '=' is no value; QSettings skips it as well.
        if (line.equals < 0)
            continue;
        const QString name = unescapedName(bytes.first(line.equals).trimmed());
        addEntry(section(current), {fullKey(current, name), bytes.toByteArray(), line.equals});
    }
}

// Finds the section or appends it. Appending may move the list's elements, so the reference holds
// only until the next section is added.
IniDocument::Section& IniDocument::section(const QString& name)
{
    const auto found = std::find_if(m_sections.begin(), m_sections.end(),
                                    [&](const Section& each) { return each.name == name; });
    if (found != m_sections.end())
        return *found;
    m_sections.append({name, sectionHeader(name), {}});
    return m_sections.last();
}

void IniDocument::addEntry(Section& section, Entry entry)
{
    // A value given twice counts with its last text, in its first place.
    const auto found = std::find_if(section.entries.begin(), section.entries.end(),
                                    [&](const Entry& each) { return each.key == entry.key; });
    if (found != section.entries.end())
        *found = std::move(entry);
    else
        section.entries.append(std::move(entry));
}

// A name with a backslash in [General], such as a\b, has the same key as b in [a], so every
// section is searched and the last match in section order counts.
QVariant IniDocument::value(const QString& key) const
{
    const Entry* stored = nullptr;
    for (const Section& section : m_sections) {
        for (const Entry& entry : section.entries) {
            if (entry.key == key)
                stored = &entry;
        }
    }
    if (!stored)
        return {};
    return ValueReader(QByteArrayView(stored->line).sliced(stored->equals + 1)).read();
}

QStringList IniDocument::childKeys(const QString& section) const
{
    // An empty section gives an empty prefix, and the test for '/' then leaves only names without
    // a section. Names with a '/' after the prefix lie deeper and are left out.
    const QString prefix = section.isEmpty() ? QString() : section + u'/';
    QStringList names;
    for (const Section& each : m_sections) {
        for (const Entry& entry : each.entries) {
            const QString name = entry.key.mid(prefix.size());
            if (entry.key.startsWith(prefix) && !name.contains(u'/') && !names.contains(name))
                names.append(name);
        }
    }
    return names;
}

void IniDocument::setValue(const QString& key, const QString& text)
{
    // The old value goes from every section first, or one left in a later section would win in
    // value(). The new entry therefore stands last in its section.
    for (Section& each : m_sections)
        each.entries.removeIf([&](const Entry& entry) { return entry.key == key; });
    // The first slash parts section from name: A/b/c goes into [A] as b\c, with equals at 3, and
    // is read back as the same key.
    const qsizetype slash = key.indexOf(u'/');
    const QString sectionName = slash < 0 ? QString() : key.left(slash);
    const QByteArray name = escapedName(key.mid(slash + 1));
    addEntry(section(sectionName), {key, name + '=' + escapedText(text), name.size()});
}

void IniDocument::remove(const QString& key)
{
    // The slash keeps neighbours apart: removing Win takes Win/x but not Window/x.
    const QString below = key + u'/';
    for (Section& each : m_sections)
        each.entries.removeIf([&](const Entry& entry) {
            return key.isEmpty() || entry.key == key || entry.key.startsWith(below);
        });
}

QByteArray IniDocument::toBytes() const
{
    QByteArray text;
    for (const Section& section : m_sections) {
        // Sections emptied by setValue or remove stay in the list but are not written.
        if (section.entries.isEmpty())
            continue;
        if (!text.isEmpty())
            text += '\n';
        text += section.header + '\n';
        for (const Entry& entry : section.entries)
            text += entry.line + '\n';
    }
    return text;
}
