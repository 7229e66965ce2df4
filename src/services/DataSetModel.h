#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>

// The rows of one query, copied out of the database layer so that a grid
// keeps showing them after the connection has been closed. The statement and
// its bound values are kept, so Refresh can read the rows again.
class TDataSetModel : public QAbstractTableModel
{
public:
    // connection opens (when needed) and returns the connection to read from.
    explicit TDataSetModel(std::function<QSqlDatabase()> connection, QObject* parent = nullptr);

    // A new statement forgets the bound values of the previous one.
    void SetSQL(const QString& sql);
    const QString& SQL() const { return fSQL; }
    void BindValue(const QString& name, const QVariant& value);

    // Runs the statement and takes its rows; raises EDatabaseError, leaving
    // the model empty and closed.
    void Open();
    void Close();
    bool Active() const { return fActive; }
    // Reads the rows of an open model again; a closed model stays closed.
    void Refresh();

    const QStringList& FieldNames() const { return fFields; }
    int FieldIndex(const QString& name) const; // -1 when absent; case ignored
    QVariant Value(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::function<QSqlDatabase()> fConnection;
    QString fSQL;
    QList<std::pair<QString, QVariant>> fBindings;
    bool fActive = false;
    QStringList fFields;
    QList<QVariantList> fRows;
};
