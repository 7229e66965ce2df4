#include "StreamedQuery.h"

#include "DataModule.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>
#include <mysql.h>

StreamedQuery::StreamedQuery(const QSqlDatabase& connection, const QString& sql)
{
    // Qt's MySQL driver hands out its connection handle as a MYSQL*, whose
    // type is named after the structure behind the typedef.
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    if (handle.metaType() != QMetaType::fromType<MYSQL*>())
        throw DatabaseError(QStringLiteral("The connection is not a MySQL connection"));
    m_mysql = *static_cast<MYSQL* const*>(handle.constData());
    if (!m_mysql)
        throw DatabaseError(QStringLiteral("The connection is not open"));
    const QByteArray text = sql.toUtf8();
    if (mysql_real_query(m_mysql, text.constData(), text.size()) != 0)
        raise();
    // Unbuffered: each row is read from the connection when it is asked for.
    m_result = mysql_use_result(m_mysql);
    if (!m_result)
        raise();
    m_columnCount = mysql_num_fields(m_result);
}

StreamedQuery::~StreamedQuery()
{
    if (m_result)
        mysql_free_result(m_result);
}

bool StreamedQuery::next()
{
    m_row = mysql_fetch_row(m_result);
    if (!m_row) {
        m_lengths = nullptr;
        // The end of the rows, or a connection lost on the way.
        if (mysql_errno(m_mysql) != 0)
            raise();
        return false;
    }
    m_lengths = mysql_fetch_lengths(m_result);
    return true;
}

QByteArrayView StreamedQuery::value(int column) const
{
    const char* data = m_row[column];
    return data ? QByteArrayView(data, qsizetype(m_lengths[column])) : QByteArrayView();
}

bool StreamedQuery::isNull(int column) const
{
    return m_row[column] == nullptr;
}

void StreamedQuery::raise() const
{
    throw DatabaseError(QString::fromUtf8(mysql_error(m_mysql)));
}
