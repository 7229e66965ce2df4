/*
 * Keeps a report's rows in memory, each a list of values indexed by field number, and serves them
 * to Qt views as a flat table model. createFields comes first: it lays out the columns for a
 * project, and newRow and appendRow take a row's length from that layout. Rows then arrive through
 * appendRow, announced one at a time or, between beginLoad and endLoad, covered by a single model
 * reset. Reads by name go through fieldIndex to the same field numbers that the views use as
 * columns.
 */
#include "ResultTable.h"

#include "BackgroundRelease.h"

#include "ExamTree.h"
#include "MessageTable.h"

#include <QTextDocument>

namespace {

// "%s%d": a field name or label with the subject's number.
QString numbered(const QString& text, int number)
{
    return text + QString::number(number);
}

QString english(int row)
{
    return messageText(row, Language::English);
}

} // namespace

ResultTable::ResultTable(QObject* parent) : QAbstractTableModel(parent) {}

ResultTable::~ResultTable()
{
    releaseInBackground(std::move(m_rows));
}

void ResultTable::addField(const QString& name, const QString& label, ResultFieldKind kind,
                           bool visible)
{
    m_fields.append({name, label, kind, visible});
}

// The order of the addField calls is a contract with the index formulas in the header, which
// compute positions without looking at the names. With 2 properties and 2 subjects, fields 0-7 are
// fixed, 8-9 the properties, 10-12 the total counts, 13 the total score, 14-15 the subject names,
// 16-21 their counts and 22-23 their scores.
void ResultTable::createFields(const ExamProject& project)
{
    beginResetModel();
    m_rows.clear();
    m_fields.clear();
    const ObjectList<ExamProperty>& properties = project.examProperties()->values;
    m_propertyCount = int(properties.count());
    m_subjectCount = project.subjectCount();

    using K = ResultFieldKind;
    addField(QStringLiteral("ID"), QString(), K::Integer64, false);
    addField(QStringLiteral("Login"), messageText(msg::Organizer), K::Text, true);
    addField(QStringLiteral("Group"), messageText(msg::Group), K::Text, true);
    addField(QStringLiteral("Initials"), messageText(msg::Initials), K::Text, true);
    addField(QStringLiteral("Tel"), messageText(msg::Tel), K::Text, true);
    addField(QStringLiteral("Identity"), messageText(msg::RegistrationNumber), K::Text, true);
    addField(QStringLiteral("StartDateTime"), messageText(msg::Start), K::Text, true);
    addField(QStringLiteral("FinishDateTime"), messageText(msg::End), K::Text, true);
    for (int i = 0; i < m_propertyCount; ++i)
        addField(QStringLiteral("property%1").arg(i), properties[i]->name, K::Text, true);

    // Has to follow the order of CountKind, whose values serve as offsets from the first count.
    const int countRows[int(CountKind::Count)] = {msg::Correct, msg::Incorrect, msg::Unanswered};
    for (int row : countRows)
        addField(english(row), messageText(row), K::Integer, true);
    addField(english(msg::Score), messageText(msg::Score), K::Float, true);

    for (int s = 1; s <= m_subjectCount; ++s)
        addField(numbered(english(msg::SubjectColumn), s),
                 numbered(messageText(msg::SubjectColumn), s), K::Text, false);
    // Counts are grouped by subject, not by kind: all three of subject 1 precede those of subject
    // 2. Their labels carry no number, so only the name tells the subjects apart.
    for (int s = 1; s <= m_subjectCount; ++s)
        for (int row : countRows)
            addField(numbered(english(row), s), messageText(row), K::Integer, false);
    for (int s = 1; s <= m_subjectCount; ++s)
        addField(numbered(english(msg::Score), s), messageText(msg::Score), K::Float, false);
    endResetModel();
}

int ResultTable::fieldIndex(const QString& name) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].name == name)
            return i;
    return -1;
}

int ResultTable::appendRow(QVariantList values)
{
    Q_ASSERT(values.size() == m_fields.size());
    const int row = size();
    // Qt must hear of an insertion before the rows change, hence the index taken beforehand.
    // During a load the open reset already covers the new row.
    if (m_loadDepth == 0)
        beginInsertRows({}, row, row);
    m_rows.append(std::move(values));
    if (m_loadDepth == 0)
        endInsertRows();
    return row;
}

QVariant ResultTable::value(int row, const QString& name) const
{
    const int field = fieldIndex(name);
    return field < 0 ? QVariant() : value(row, field);
}

// Pairs may nest: only the outermost one starts and ends the reset, so each beginLoad needs its
// endLoad, even when loading throws.
void ResultTable::beginLoad()
{
    if (m_loadDepth++ == 0)
        beginResetModel();
}

void ResultTable::endLoad()
{
    if (--m_loadDepth == 0)
        endResetModel();
}

// Cells have no children, so a valid parent yields zero rows.
int ResultTable::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : size();
}

int ResultTable::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant ResultTable::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return value(index.row(), index.column());
    // The view elides long texts; the tool tip holds them whole. A tool tip
    // takes text that looks like markup as markup: examinees' texts are
    // escaped.
    if (role == Qt::ToolTipRole && m_fields[index.column()].kind == ResultFieldKind::Text) {
        const QString text = value(index.row(), index.column()).toString();
        return text.isEmpty() ? QVariant() : Qt::convertFromPlainText(text);
    }
    return {};
}

QVariant ResultTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    // Sections past the last field get a null caption.
    return section < m_fields.size() ? m_fields[section].label : QVariant();
}
