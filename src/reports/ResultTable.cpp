#include "ResultTable.h"

#include "ExamTree.h"
#include "MessageTable.h"

namespace {

// "%s%d": a field name or label with the subject's number.
QString Numbered(const QString& Text, int Number)
{
    return Text + QString::number(Number);
}

QString English(int Row)
{
    return MessageText(Row, TLanguage::English);
}

} // namespace

TResultTable::TResultTable(QObject* parent) : QAbstractTableModel(parent) {}

void TResultTable::AddField(const QString& Name, const QString& Label, TResultFieldKind Kind,
                            bool Visible)
{
    fFields.append({Name, Label, Kind, Visible});
}

void TResultTable::CreateFields(const TExamTreeBase& Project)
{
    beginResetModel();
    fRows.clear();
    fFields.clear();
    const TObjectList<TExamProperty>& properties = Project.ExamProperties()->Values;
    fPropertyCount = int(properties.Count());
    fSubjectCount = Project.PredmetCount();

    using K = TResultFieldKind;
    AddField(QStringLiteral("ID"), QString(), K::Integer64, false);
    AddField(QStringLiteral("Login"), MessageText(msg::Organizer), K::Text, true);
    AddField(QStringLiteral("Group"), MessageText(msg::Group), K::Text, true);
    AddField(QStringLiteral("Initials"), MessageText(msg::Initials), K::Text, true);
    AddField(QStringLiteral("Tel"), MessageText(msg::Tel), K::Text, true);
    AddField(QStringLiteral("Identity"), MessageText(msg::RegistrationNumber), K::Text, true);
    AddField(QStringLiteral("StartDateTime"), MessageText(msg::Start), K::Text, true);
    AddField(QStringLiteral("FinishDateTime"), MessageText(msg::End), K::Text, true);
    for (int i = 0; i < fPropertyCount; ++i)
        AddField(QStringLiteral("property%1").arg(i), properties[i]->Name, K::Text, true);

    const int countRows[CountKinds] = {msg::Correct, msg::Incorrect, msg::Unanswered};
    for (int row : countRows)
        AddField(English(row), MessageText(row), K::Integer, true);
    AddField(English(msg::Score), MessageText(msg::Score), K::Float, true);

    for (int s = 1; s <= fSubjectCount; ++s)
        AddField(Numbered(English(msg::SubjectColumn), s),
                 Numbered(MessageText(msg::SubjectColumn), s), K::Text, false);
    for (int s = 1; s <= fSubjectCount; ++s)
        for (int row : countRows)
            AddField(Numbered(English(row), s), MessageText(row), K::Integer, false);
    for (int s = 1; s <= fSubjectCount; ++s)
        AddField(Numbered(English(msg::Score), s), MessageText(msg::Score), K::Float, false);
    endResetModel();
}

int TResultTable::FieldIndex(const QString& Name) const
{
    for (int i = 0; i < fFields.size(); ++i)
        if (fFields[i].Name == Name)
            return i;
    return -1;
}

int TResultTable::AppendRow(QVariantList Values)
{
    Q_ASSERT(Values.size() == fFields.size());
    const int row = RowCount();
    if (fLoadDepth == 0)
        beginInsertRows({}, row, row);
    fRows.append(std::move(Values));
    if (fLoadDepth == 0)
        endInsertRows();
    return row;
}

QVariant TResultTable::Value(int Row, const QString& Name) const
{
    const int field = FieldIndex(Name);
    return field < 0 ? QVariant() : Value(Row, field);
}

void TResultTable::BeginLoad()
{
    if (fLoadDepth++ == 0)
        beginResetModel();
}

void TResultTable::EndLoad()
{
    if (--fLoadDepth == 0)
        endResetModel();
}

int TResultTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int TResultTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fFields.size());
}

QVariant TResultTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return Value(index.row(), index.column());
}

QVariant TResultTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < fFields.size() ? fFields[section].Label : QVariant();
}
