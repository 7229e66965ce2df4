#pragma once

#include <QString>
#include <array>

// The labels of a result sheet in the four languages of the program
// (0 English, 1 Azerbaijani, 2 Russian, 3 Turkish). The sheet has its own
// language selector: the report window copies the program language into it
// before it shows, exports or prints sheets.

constexpr int ResultLabelRowCount = 14;
constexpr int ResultLanguageCount = 4;

// Cell row * ResultLanguageCount + language, UTF-8. Row 12 is a pattern:
// the subject name, then the question name.
extern const std::array<const char*, ResultLabelRowCount * ResultLanguageCount> ResultLabelTable;

// Rows of the table, by what they label.
namespace rl {
constexpr int Exam = 0;
constexpr int Organizer = 1;
constexpr int NumberOfSubjects = 2;
constexpr int NumberOfQuestions = 3;
constexpr int Examinee = 4;
constexpr int Start = 5;
constexpr int End = 6;
constexpr int Correct = 7;
constexpr int Incorrect = 8;
constexpr int Unanswered = 9;
constexpr int Score = 10;
constexpr int Subject = 11;
constexpr int SubjectQuestionCaption = 12;
constexpr int QuestionFollowUp = 13;
} // namespace rl

// The language of result labels, 0 at program start.
extern int resultLanguageIndex;

// The label of a row in resultLanguageIndex; a language index outside 0..3
// reads as English, and a row outside the table as an empty text.
QString resultLabel(int row);
