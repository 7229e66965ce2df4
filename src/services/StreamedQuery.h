#pragma once

#include <QByteArrayView>
#include <QString>
#include <vector>

class QSqlDatabase;
struct st_mysql;
struct st_mysql_res;

// A statement whose rows come from the server as they are read, on an open
// MySQL or MariaDB connection of Qt SQL: the client holds one row at a
// time, where Qt's driver first takes the whole result into memory. The
// statement runs as plain text (only numbers and names the program holds
// may be written into it). Until the query is destroyed the connection
// serves nothing else; destroying it early reads and drops the rest.
// Failures raise DatabaseError.
class StreamedQuery
{
public:
    StreamedQuery(const QSqlDatabase& connection, const QString& sql);
    ~StreamedQuery();
    StreamedQuery(const StreamedQuery&) = delete;
    StreamedQuery& operator=(const StreamedQuery&) = delete;

    int columnCount() const { return int(m_columnCount); }
    // Moves to the next row; false after the last.
    bool next();
    // The bytes of a column of the current row as the server sent them
    // (text; numbers and dates in their text form), valid until next().
    QByteArrayView value(int column) const;
    bool isNull(int column) const;

private:
    [[noreturn]] void raise() const;

    st_mysql* m_mysql = nullptr;
    st_mysql_res* m_result = nullptr;
    unsigned int m_columnCount = 0;
    char** m_row = nullptr;
    const unsigned long* m_lengths = nullptr;
};
