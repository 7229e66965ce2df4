// The answer installer against the plain rule it implements: after each of a
// series of packages, every question holds the answer of the package's first
// entry with its GUID, or an empty answer. GUIDs come from a small table so
// that questions share them and packages repeat and miss them.
//
// Input: a question count byte, a GUID byte per question, then entries of
// (GUID byte, answer length byte, answer bytes); GUID byte 0xFF starts the
// next package.
#include "CompactAnswers.h"
#include "ExamTree.h"
#include "FuzzSupport.h"
#include "TreeWalk.h"

#include <vector>

namespace {

constexpr int GuidCount = 12;

QUuid guidOf(quint8 index)
{
    return QUuid(quint32(index % GuidCount + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    quint8 next() { return atEnd() ? 0 : m_data[m_pos++]; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Questions spread over a few subjects, a subject inside another among them.
std::vector<Question*> buildQuestions(ExamProject& project, Input& input)
{
    auto* first = project.addNew<ExamContainer>(false);
    auto* nested = first->addNew<ExamContainer>(false);
    auto* last = project.addNew<ExamContainer>(false);
    ExamContainer* const subjects[] = {first, nested, last};
    const int count = input.next() % 64;
    for (int q = 0; q < count; ++q) {
        const quint8 guid = input.next();
        subjects[guid / GuidCount % 3]->addNew<Question>(false)->setGuid(guidOf(guid));
    }
    std::vector<Question*> questions;
    forEachQuestion(project, [&](Question& question) { questions.push_back(&question); });
    return questions;
}

CompactAnswers nextPackage(Input& input)
{
    CompactAnswers package;
    while (!input.atEnd()) {
        const quint8 guid = input.next();
        if (guid == 0xFF)
            break;
        QString answer;
        for (int length = input.next() % 8; length > 0; --length)
            answer += QLatin1Char(char('A' + input.next() % 6));
        package.answers.append({guidOf(guid), answer});
    }
    return package;
}

QString expectedAnswer(const Question& question, const CompactAnswers& package)
{
    for (const CompactAnswer& entry : package.answers)
        if (entry.guid == question.guid())
            return entry.answer;
    return QString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input input(data, size);
    ExamProject project(false);
    const std::vector<Question*> questions = buildQuestions(project, input);
    AnswerInstaller installer(project);
    do {
        const CompactAnswers package = nextPackage(input);
        installer.install(package);
        for (const Question* question : questions)
            if (question->examinerAnswer() != expectedAnswer(*question, package))
                Fuzz::broken("a question holds its first entry's answer or none");
    } while (!input.atEnd());
    return 0;
}
