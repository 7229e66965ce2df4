/*
 * Serves a grid from rows held in memory. A caller sets the statement, then its bindings, then
 * calls open, which lets readRows fill local lists and puts them in place inside one model reset.
 * The view functions and the lookups by field name work on these copies and do not touch the
 * database. Bindings have to follow setSql, because it empties them.
 */
#include "DataSetModel.h"

#include "DataModule.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

DataSetModel::DataSetModel(std::function<QSqlDatabase()> connection, QObject* parent)
    : QAbstractTableModel(parent), m_connection(std::move(connection))
{}

void DataSetModel::setSql(const QString& sql)
{
    m_sql = sql;
    m_bindings.clear();
}

void DataSetModel::bindValue(const QString& name, const QVariant& value)
{
    // Each name keeps one entry: binding :id to 1 and then to 2 leaves a single pair holding 2.
    for (auto& binding : m_bindings) {
        if (binding.first == name) {
            binding.second = value;
            return;
        }
    }
    m_bindings.append({name, value});
}

void DataSetModel::open()
{
    // The read fills locals, so views keep the old rows until the new set is complete.
    QStringList fields;
    QList<QVariantList> rows;
    try {
        // A read may run again: once more on a new connection when the kept
        // one was lost (the server restarted, say).
        for (bool repeated = false;; repeated = true) {
            QSqlError error;
            if (readRows(fields, rows, error))
                break;
            const DatabaseError failure(error);
            // At most two reads run: a lost connection on the first leads to another turn, while a
            // second loss or a different error is thrown at once.
            if (!failure.connectionLost() || repeated)
                throw failure;
            m_connection().close();
        }
    } catch (...) {
        close();
        throw;
    }
    beginResetModel();
    m_fields = fields;
    m_rows = rows;
    m_active = true;
    endResetModel();
}

bool DataSetModel::readRows(QStringList& fields, QList<QVariantList>& rows, QSqlError& error)
{
    QSqlQuery query(m_connection());
    // The rows are walked once from front to back and copied here, so the driver need not cache
    // them as well.
    query.setForwardOnly(true);
    if (!query.prepare(m_sql)) {
        error = query.lastError();
        return false;
    }
    for (const auto& [name, value] : m_bindings)
        query.bindValue(name, value);
    if (!query.exec()) {
        error = query.lastError();
        return false;
    }
    const QSqlRecord record = query.record();
    fields.clear();
    rows.clear();
    for (int i = 0; i < record.count(); ++i)
        fields << record.fieldName(i);
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row << query.value(i);
        rows << row;
    }
    return true;
}

void DataSetModel::close()
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    m_active = false;
    endResetModel();
}

void DataSetModel::refresh()
{
    if (m_active)
        open();
}

int DataSetModel::fieldIndex(const QString& name) const
{
    // When two columns share a name, as in a join, the first one wins.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant DataSetModel::value(int row, const QString& field) const
{
    const int column = fieldIndex(field);
    if (row < 0 || row >= m_rows.size() || column < 0)
        return {};
    return m_rows[row][column];
}

int DataSetModel::rowCount(const QModelIndex& parent) const
{
    // Cells of a table have no children, so a valid parent must give 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const
{
    // Both roles share the raw value; for other roles the empty QVariant lets the view use its
    // defaults.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_rows[index.row()][index.column()];
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= m_fields.size())
        return {};
    return m_fields[section];
}
