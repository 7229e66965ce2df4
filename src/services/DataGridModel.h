#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <functional>

class DataSetModel;

// What a grid shows of a DataSetModel: the captions of its columns and, for
// a column that needs one, a display text made from the stored value. Both
// are given by field name, because the columns are created anew from the
// query's fields every time it opens.
class DataGridModel : public QIdentityProxyModel
{
public:
    using DisplayText = std::function<QString(const QVariant& value)>;

    using QIdentityProxyModel::QIdentityProxyModel;

    void setDataSet(DataSetModel* rows);
    DataSetModel* dataSet() const;

    void setCaption(const QString& field, const QString& caption);
    void setDisplayText(const QString& field, DisplayText text);
    // The field's non-zero values show as a ticked check box, zero as an
    // empty one; no text.
    void setCheckField(const QString& field);

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QString fieldOf(int column) const;

    QHash<QString, QString> m_captions;
    QHash<QString, DisplayText> m_displayTexts;
    QString m_checkField;
};
