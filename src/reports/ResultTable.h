#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

class ExamProject;

// What a field of the result table holds.
enum class ResultFieldKind
{
    Integer64,
    Text, // any length: names, groups and property lines are kept whole (tool tips too)
    Integer,
    Float
};

struct ResultField
{
    QString name;  // always English, whatever the interface language
    QString label; // the column caption in the current language
    ResultFieldKind kind;
    bool visible;
};

// The in-memory result table of a report: one row per scored participation.
// Its fields depend on the project: the fixed participation fields, one per
// exam property, the totals, then per subject its name, counts and score.
// The rows are copied in; nothing is written back anywhere.
class ResultTable : public QAbstractTableModel
{
public:
    // Fields every report has, in this order, from the first column.
    enum class FixedField
    {
        Id,
        Login,
        Group,
        Initials,
        Tel,
        Identity,
        StartDateTime,
        FinishDateTime,
        Count
    };
    // The totals of a project or subject, in field order.
    enum class CountKind
    {
        Correct,
        Incorrect,
        Unanswered,
        Count
    };

    explicit ResultTable(QObject* parent = nullptr);
    // The rows are freed on a thread of their own.
    ~ResultTable() override;

    // Replaces the fields (and drops every row) with those of a report on
    // Project; labels are taken in the current language.
    void createFields(const ExamProject& project);
    const QList<ResultField>& fields() const { return m_fields; }
    int fieldIndex(const QString& name) const; // -1 when absent

    int propertyCount() const { return m_propertyCount; }
    int subjectCount() const { return m_subjectCount; }
    int propertyField(int property) const { return int(FixedField::Count) + property; }
    int countField(CountKind count) const
    {
        return int(FixedField::Count) + m_propertyCount + int(count);
    }
    int scoreField() const { return countField(CountKind::Count); }
    // Subjects are numbered from 1.
    int subjectNameField(int subject) const { return scoreField() + subject; }
    int subjectCountField(int subject, CountKind count) const
    {
        return scoreField() + m_subjectCount + (subject - 1) * int(CountKind::Count) + int(count) +
               1;
    }
    int subjectScoreField(int subject) const
    {
        return scoreField() + m_subjectCount * (1 + int(CountKind::Count)) + subject;
    }

    int size() const { return int(m_rows.size()); }
    // An empty row to fill and append: every field null.
    QVariantList newRow() const { return QVariantList(m_fields.size()); }
    // Appends a whole row (newRow's size); its index.
    int appendRow(QVariantList values);
    QVariant value(int row, int field) const { return m_rows.at(row).at(field); }
    // Null when the table has no such field.
    QVariant value(int row, const QString& name) const;

    // Rows appended between the two reach attached views in one reset, so a
    // view is not updated row by row while a report loads.
    void beginLoad();
    void endLoad();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void addField(const QString& name, const QString& label, ResultFieldKind kind, bool visible);

    QList<ResultField> m_fields;
    int m_propertyCount = 0;
    int m_subjectCount = 0;
    QList<QVariantList> m_rows;
    int m_loadDepth = 0;
};
