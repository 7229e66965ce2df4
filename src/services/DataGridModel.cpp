/*
 * Passes a DataSetModel through to a grid, replacing header captions, display texts and the look
 * of one check-box field. These settings are kept by lower-cased field name, not by column number,
 * so they still apply when the data set or its column order changes; fieldOf() translates the
 * column on each request.
 */
#include "DataGridModel.h"

#include "DataSetModel.h"

namespace {

// Field names are matched without regard to case, as the database does.
QString key(const QString& field)
{
    return field.toLower();
}

} // namespace

void DataGridModel::setDataSet(DataSetModel* rows)
{
    if (sourceModel() != rows)
        setSourceModel(rows);
}

DataSetModel* DataGridModel::dataSet() const
{
    // The cast is unchecked: it holds only while the source is set through setDataSet() and not by
    // setSourceModel() with another kind of model.
    return static_cast<DataSetModel*>(sourceModel());
}

void DataGridModel::setCaption(const QString& field, const QString& caption)
{
    m_captions.insert(key(field), caption);
    // With no columns the range would run from 0 to -1, which is no valid section range.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DataGridModel::setDisplayText(const QString& field, DisplayText text)
{
    m_displayTexts.insert(key(field), std::move(text));
}

void DataGridModel::setCheckField(const QString& field)
{
    m_checkField = key(field);
}

QString DataGridModel::fieldOf(int column) const
{
    const DataSetModel* rows = dataSet();
    if (!rows || column < 0 || column >= rows->fieldNames().size())
        return {};
    return key(rows->fieldNames().at(column));
}

QVariant DataGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QString field = fieldOf(index.column());
    if (!m_checkField.isEmpty() && field == m_checkField) {
        // The box is derived from the field's display value: 1 or -1 is checked, while 0, a null
        // or text that is no number is unchecked.
        if (role == Qt::CheckStateRole)
            return QIdentityProxyModel::data(index, Qt::DisplayRole).toInt() != 0 ? Qt::Checked
                                                                                  : Qt::Unchecked;
        // The text is withheld so that the cell shows the box alone.
        return role == Qt::DisplayRole ? QVariant() : QIdentityProxyModel::data(index, role);
    }
    const QVariant value = QIdentityProxyModel::data(index, role);
    if (role != Qt::DisplayRole)
        return value;
    const auto text = m_displayTexts.constFind(field);
    return text == m_displayTexts.cend() ? value : QVariant((*text)(value));
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        const auto caption = m_captions.constFind(fieldOf(section));
        if (caption != m_captions.cend())
            return *caption;
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
