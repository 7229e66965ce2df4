// The records of a question base in its cluster store: one structure record
// per container (its children with their parameters, its attached files), one
// data record per question (header, body, footer) and one compressed blob
// per attached file, all in the tagged value stream.

#include "Errors.h"
#include "ExamTree.h"
#include "ProjectStream.h"
#include "ValueStream.h"
#include "Zlib.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

namespace {

// A count is stored as count - 1 (-1 for none). Every entry takes at least
// one byte, so a count the record cannot hold is refused before anything is
// made for it.
void writeLastIndex(ValueWriter& writer, qsizetype count)
{
    writer.writeInteger(qint32(count - 1));
}

qint64 readCountFromLastIndex(ValueReader& reader)
{
    const qint64 count = qint64(reader.readInteger()) + 1;
    if (count < 0)
        ValueReader::invalidValue();
    if (count > reader.remaining())
        throw ReadError(QString::fromLatin1(ValueStream::ReadPastEndText));
    return count;
}

void writeQuestionEntry(ValueWriter& writer, const Question& doc)
{
    for (quint8 value :
         {quint8(doc.questionType()), quint8(doc.answerType()), quint8(doc.descriptionForm()),
          doc.numberOfVariants(), doc.numberOfBlocks()})
        writer.writeByte(value);
    writer.writeDouble(doc.numerator());
    writer.writeDouble(doc.denominator());
    writer.writeBoolean(doc.wrongRightLead());
    writer.writeDouble(doc.wrongRightLeadCoef());
    writer.writeBoolean(doc.moveable());
    writer.writeString(doc.trueAnswer());
    writer.writeString(doc.examinerAnswer());
    writer.writeBoolean(doc.ready());
    writer.writeByte(quint8(doc.questionDifficult()));
}

// Values are stored as read: no setter runs and the answer key stays.
void readQuestionEntry(ValueReader& reader, Question& doc)
{
    const auto questionType = QuestionType(reader.readByte());
    const auto answerType = AnswerType(reader.readByte());
    const auto form = DescriptionForm(reader.readByte());
    const quint8 variants = reader.readByte();
    const quint8 blocks = reader.readByte();
    const double numerator = reader.readDouble();
    const double denominator = reader.readDouble();
    doc.setWrongRightLead(reader.readBoolean());
    const double coef = reader.readDouble();
    doc.storeRawScoring(numerator, denominator, coef);
    doc.setMoveable(reader.readBoolean());
    const QString trueAnswer = reader.readString();
    const QString examinerAnswer = reader.readString();
    doc.storeRawAnswers(trueAnswer, examinerAnswer);
    doc.setReady(reader.readBoolean());
    const auto difficult = QuestionDifficulty(reader.readByte());
    doc.storeRaw(questionType, difficult, answerType, form, variants, blocks);
}

// Only the three kinds the writer produces: any other type byte would read
// as a plain node and write back as another record.
std::unique_ptr<ExamNode> createEntryNode(quint8 type)
{
    switch (ExamNodeType(type)) {
    case ExamNodeType::None:
        return std::make_unique<ExamNode>(false);
    case ExamNodeType::Container:
        return std::make_unique<ExamContainer>(false);
    case ExamNodeType::Question:
        return std::make_unique<Question>(false);
    }
    ValueReader::invalidValue();
}

// Reading a record may meet a count or a text larger than memory allows:
// that is the record's fault, reported like any other damage.
template <typename Read> void readRecord(const QByteArray& stream, Read read)
{
    try {
        ValueReader reader(stream);
        read(reader);
    } catch (const std::bad_alloc&) {
        throw ReadError(QStringLiteral("Not enough memory to read a record of the question base"));
    }
}

// Visits every record a loaded tree refers to, by its first cluster and the
// name of its owner: each container's structure record, its files' blobs and
// its questions' data records, depth first. A plain node holds no record.
template <typename Visit> void forEachRecord(const ExamContainer& container, const Visit& visit)
{
    visit(container.clusterIndex(), container.name());
    for (const auto& file : container.files)
        visit(file->fileClusterIndex, file->fileName);
    for (const auto& node : container.nodes) {
        if (const ExamContainer* child = node->asContainer())
            forEachRecord(*child, visit);
        else if (node->isQuestion())
            visit(node->clusterIndex(), node->name());
    }
}

} // namespace

// --- structure records ---------------------------------------------------------

void ExamContainer::structureWriteToStream(QByteArray& stream) const
{
    stream.clear();
    ValueWriter writer(stream);
    writeStructureHead(writer);
    writeLastIndex(writer, nodes.count());
    for (const auto& node : nodes) {
        writer.writeUInt32(node->clusterIndex());
        node->ExamNode::writeTo(writer);
        if (const Question* doc = node->asQuestion())
            writeQuestionEntry(writer, *doc);
    }
    writeLastIndex(writer, files.count());
    for (const auto& file : files) {
        writer.writeInt64(qint64(file->fileClusterIndex));
        writer.writeString(file->fileName);
    }
}

void ExamContainer::structureReadFromStream(const QByteArray& stream)
{
    nodes.clear();
    readRecord(stream, [this](ValueReader& reader) {
        readStructureHead(reader);
        readStructureEntries(reader);
    });
}

void ExamContainer::readStructureEntries(ValueReader& reader)
{
    const qint64 nodeCount = readCountFromLastIndex(reader);
    for (qint64 i = 0; i < nodeCount; ++i) {
        const quint32 clusterIndex = reader.readUInt32();
        ExamNode* node = append(createEntryNode(reader.readByte()));
        node->setClusterIndex(clusterIndex);
        node->ExamNode::readFrom(reader, false);
        if (Question* doc = node->asQuestion())
            readQuestionEntry(reader, *doc);
    }
    const qint64 fileCount = readCountFromLastIndex(reader);
    for (qint64 i = 0; i < fileCount; ++i) {
        // Written by the 64-bit integer rule: any 32-bit index comes back.
        const qint64 clusterIndex = reader.readInt64();
        if (clusterIndex < 0 || clusterIndex > std::numeric_limits<quint32>::max())
            ValueReader::invalidValue();
        ExamFile* file = files.add(std::make_unique<ExamFile>(examFileChangedHandler));
        file->fileClusterIndex = quint32(clusterIndex);
        file->fileName = reader.readString();
    }
}

void ExamContainer::structureSaveToBase(ClusterStore& fileSystem) const
{
    QByteArray stream;
    structureWriteToStream(stream);
    fileSystem.writeStream(stream, clusterIndex());
}

void ExamContainer::structureLoadFromBase(ClusterStore& fileSystem)
{
    structureReadFromStream(fileSystem.readStream(clusterIndex()));
}

void ExamContainer::structureLoadFromBaseRecursive(ClusterStore& fileSystem)
{
    std::unordered_set<quint32> visited;
    loadStructuresBelow(fileSystem, visited, 1);
    // Every later edit writes or frees these records by their first cluster:
    // a record that starts inside another's chain, or that shares one, would
    // take the other with it.
    std::vector<quint32> starts;
    forEachRecord(*this, [&](quint32 start, const QString&) { starts.push_back(start); });
    const qsizetype shared = fileSystem.firstRecordWithoutOwnChain(starts);
    if (shared < 0)
        return;
    QString owner;
    qsizetype at = 0;
    forEachRecord(*this, [&](quint32, const QString& name) {
        if (at++ == shared)
            owner = name;
    });
    throw ReadError(QStringLiteral("The question base is damaged: the record of \"%1\" lies "
                                   "outside the base or shares its clusters with another record.")
                        .arg(owner));
}

void ExamContainer::loadStructuresBelow(ClusterStore& fileSystem,
                                        std::unordered_set<quint32>& visited, int depth)
{
    // A chain read twice would be a folder that contains itself, or two
    // folders sharing one record: either way the load would never end, or
    // every later write would overwrite another folder.
    if (!visited.insert(clusterIndex()).second)
        throw ReadError(QStringLiteral("The question base is damaged: the folder \"%1\" shares "
                                       "its record with another folder.")
                            .arg(name()));
    // The tree is freed recursively too: a crafted base must not nest its
    // folders deeper than the stack allows.
    if (depth > ValueReader::MaxNesting)
        throw ReadError(QStringLiteral("The question base is damaged: its folders are nested "
                                       "more than %1 levels deep.")
                            .arg(ValueReader::MaxNesting));
    structureLoadFromBase(fileSystem);
    for (const auto& node : nodes)
        if (ExamContainer* child = node->asContainer())
            child->loadStructuresBelow(fileSystem, visited, depth + 1);
}

void ExamContainer::storeNewChild(const ExamNode& child, ClusterStore& fileSystem) const
{
    ClusterStore::Edit edit(fileSystem);
    if (const ExamContainer* container = child.asContainer())
        container->structureSaveToBase(fileSystem);
    else if (const Question* doc = child.asQuestion())
        doc->dataSaveToBase(fileSystem);
    structureSaveToBase(fileSystem);
    edit.commit();
}

void ExamContainer::storeNewFile(const ExamFile& file, const QByteArray& content,
                                 ClusterStore& fileSystem) const
{
    ClusterStore::Edit edit(fileSystem);
    file.dataSaveToBase(content, fileSystem);
    structureSaveToBase(fileSystem);
    edit.commit();
}

void QuestionBase::writeStructureHead(ValueWriter& writer) const
{
    writer.writeBoolean(m_containerInternalNumbering);
    writeQuestionParams(writer, defaultQuestionParams);
    ExamNode::writeTo(writer);
}

void QuestionBase::readStructureHead(ValueReader& reader)
{
    m_containerInternalNumbering = reader.readBoolean();
    defaultQuestionParams = readQuestionParams(reader);
    ExamNode::readFrom(reader, true);
}

// --- data records ----------------------------------------------------------------

void Question::dataWriteTo(ValueWriter& writer) const
{
    m_header->writeTo(writer);
    m_body->writeTo(writer);
    m_footer->writeTo(writer);
}

void Question::dataReadFrom(ValueReader& reader)
{
    clearData();
    m_header->readFrom(reader);
    m_body->readFrom(reader);
    m_footer->readFrom(reader);
}

void Question::dataWriteToStream(QByteArray& stream) const
{
    if (dataUnreadable())
        throw ReadError(m_dataReadError);
    // Emptied, not freed: a caller that writes one question again and again
    // keeps the buffer's memory.
    stream.resize(0);
    ValueWriter writer(stream);
    dataWriteTo(writer);
}

void Question::dataReadFromStream(const QByteArray& stream)
{
    readRecord(stream, [this](ValueReader& reader) { dataReadFrom(reader); });
}

void Question::dataSaveToBase(ClusterStore& fileSystem) const
{
    QByteArray stream;
    dataWriteToStream(stream);
    fileSystem.writeStream(stream, clusterIndex());
}

void Question::dataLoadFromBase(ClusterStore& fileSystem)
{
    try {
        dataReadFromStream(fileSystem.readStream(clusterIndex()));
    } catch (const Exception& error) {
        // Half a record is not the question: nothing of it is kept, and the
        // record is never written over with what was read.
        clearData();
        m_dataUnreadable = true;
        m_dataReadError = error.message();
        throw;
    }
    m_dataUnreadable = false;
    m_dataReadError.clear();
}

// --- attached files ----------------------------------------------------------------

void ExamFile::dataSaveToBase(const QByteArray& stream, ClusterStore& fileSystem) const
{
    fileSystem.writeStream(Zlib::compress(stream), fileClusterIndex);
}

QByteArray ExamFile::dataLoadFromBase(ClusterStore& fileSystem) const
{
    return Zlib::decompress(fileSystem.readStream(fileClusterIndex), MaxContentSize);
}
