#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QVariant>
#include <functional>

// The rows of one query, copied out of the database layer so that a grid
// keeps showing them after the connection has been closed. The statement and
// its bound values are kept, so refresh() can read the rows again.
class DataSetModel : public QAbstractTableModel
{
public:
    // connection opens (when needed) and returns the connection to read from.
    explicit DataSetModel(std::function<QSqlDatabase()> connection, QObject* parent = nullptr);

    // A new statement forgets the bound values of the previous one.
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }
    void bindValue(const QString& name, const QVariant& value);

    // Runs the statement and takes its rows; raises DatabaseError, leaving
    // the model empty and closed.
    void open();
    void close();
    bool active() const { return m_active; }
    // Reads the rows of an open model again; a closed model stays closed.
    void refresh();

    const QStringList& fieldNames() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when absent; case ignored
    QVariant value(int row, const QString& field) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    // Runs the statement once; false with the error when it failed.
    bool readRows(QStringList& fields, QList<QVariantList>& rows, QSqlError& error);

    std::function<QSqlDatabase()> m_connection;
    QString m_sql;
    QList<std::pair<QString, QVariant>> m_bindings;
    bool m_active = false;
    QStringList m_fields;
    QList<QVariantList> m_rows;
};
