#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QVariant>

class TExamTreeBase;

// What a field of the result table holds.
enum class TResultFieldKind
{
    Integer64,
    Text, // any length: names, groups and property lines are never cut
    Integer,
    Float
};

struct TResultField
{
    QString Name;  // always English, whatever the interface language
    QString Label; // the column caption in the current language
    TResultFieldKind Kind;
    bool Visible;
};

// The in-memory result table of a report: one row per scored participation.
// Its fields depend on the project: the fixed participation fields, one per
// exam property, the totals, then per subject its name, counts and score.
// The rows are copied in; nothing is written back anywhere.
class TResultTable : public QAbstractTableModel
{
public:
    // Fields every report has, in this order, from the first column.
    enum TFixedField
    {
        fldID,
        fldLogin,
        fldGroup,
        fldInitials,
        fldTel,
        fldIdentity,
        fldStartDateTime,
        fldFinishDateTime,
        FixedFieldCount
    };
    // The totals of a project or subject, in field order.
    enum TCount
    {
        cntCorrect,
        cntIncorrect,
        cntUnanswered,
        CountKinds
    };

    explicit TResultTable(QObject* parent = nullptr);

    // Replaces the fields (and drops every row) with those of a report on
    // Project; labels are taken in the current language.
    void CreateFields(const TExamTreeBase& Project);
    const QList<TResultField>& Fields() const { return fFields; }
    int FieldIndex(const QString& Name) const; // -1 when absent

    int PropertyCount() const { return fPropertyCount; }
    int SubjectCount() const { return fSubjectCount; }
    int PropertyField(int Property) const { return FixedFieldCount + Property; }
    int CountField(TCount Count) const { return FixedFieldCount + fPropertyCount + Count; }
    int ScoreField() const { return CountField(CountKinds); }
    // Subjects are numbered from 1.
    int SubjectNameField(int Subject) const { return ScoreField() + Subject; }
    int SubjectCountField(int Subject, TCount Count) const
    {
        return ScoreField() + fSubjectCount + (Subject - 1) * CountKinds + Count + 1;
    }
    int SubjectScoreField(int Subject) const
    {
        return ScoreField() + fSubjectCount * (1 + CountKinds) + Subject;
    }

    int RowCount() const { return int(fRows.size()); }
    // An empty row to fill and append: every field null.
    QVariantList NewRow() const { return QVariantList(fFields.size()); }
    // Appends a whole row (NewRow's size); its index.
    int AppendRow(QVariantList Values);
    QVariant Value(int Row, int Field) const { return fRows.at(Row).at(Field); }
    // Null when the table has no such field.
    QVariant Value(int Row, const QString& Name) const;

    // Rows appended between the two reach attached views in one reset, so a
    // view is not updated row by row while a report loads.
    void BeginLoad();
    void EndLoad();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    void AddField(const QString& Name, const QString& Label, TResultFieldKind Kind, bool Visible);

    QList<TResultField> fFields;
    int fPropertyCount = 0;
    int fSubjectCount = 0;
    QList<QVariantList> fRows;
    int fLoadDepth = 0;
};
