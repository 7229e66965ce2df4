#include "DataSetModel.h"

#include "UnitDataModule.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

TDataSetModel::TDataSetModel(std::function<QSqlDatabase()> connection, QObject* parent)
    : QAbstractTableModel(parent), fConnection(std::move(connection))
{}

void TDataSetModel::SetSQL(const QString& sql)
{
    fSQL = sql;
    fBindings.clear();
}

void TDataSetModel::BindValue(const QString& name, const QVariant& value)
{
    for (auto& binding : fBindings) {
        if (binding.first == name) {
            binding.second = value;
            return;
        }
    }
    fBindings.append({name, value});
}

void TDataSetModel::Open()
{
    QStringList fields;
    QList<QVariantList> rows;
    try {
        QSqlQuery query(fConnection());
        query.setForwardOnly(true);
        if (!query.prepare(fSQL))
            throw EDatabaseError(DatabaseErrorText(query.lastError()));
        for (const auto& [name, value] : fBindings)
            query.bindValue(name, value);
        if (!query.exec())
            throw EDatabaseError(DatabaseErrorText(query.lastError()));
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            fields << record.fieldName(i);
        while (query.next()) {
            QVariantList row;
            row.reserve(record.count());
            for (int i = 0; i < record.count(); ++i)
                row << query.value(i);
            rows << row;
        }
    } catch (...) {
        Close();
        throw;
    }
    beginResetModel();
    fFields = fields;
    fRows = rows;
    fActive = true;
    endResetModel();
}

void TDataSetModel::Close()
{
    beginResetModel();
    fFields.clear();
    fRows.clear();
    fActive = false;
    endResetModel();
}

void TDataSetModel::Refresh()
{
    if (fActive)
        Open();
}

int TDataSetModel::FieldIndex(const QString& name) const
{
    for (int i = 0; i < fFields.size(); ++i)
        if (fFields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant TDataSetModel::Value(int row, const QString& field) const
{
    const int column = FieldIndex(field);
    if (row < 0 || row >= fRows.size() || column < 0)
        return {};
    return fRows[row][column];
}

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fRows.size());
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fFields.size());
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return fRows[index.row()][index.column()];
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= fFields.size())
        return {};
    return fFields[section];
}
