/*
 * Looks up the texts of a result sheet in one flat table of UTF-8 strings, by a row number and the
 * process-wide language index.
 */
#include "ResultTranslate.h"

int resultLanguageIndex = 0;

// clang-format off
const std::array<const char*, ResultLabelRowCount * ResultLanguageCount> ResultLabelTable = {
    // English, Azerbaijani, Russian, Turkish
    /*  0 */ "Exam", "İmtahan", "Экзамен", "Sınav",
    /*  1 */ "Organizer", "Təşkilatçı", "Организатор", "Organizatör",
    /*  2 */ "Number of subjects", "Fənn sayı", "Количество предметов", "Ders sayısı",
    /*  3 */ "Number of questions", "Sual sayı", "Количество вопросов", "Soru sayısı",
    /*  4 */ "Examinee", "İmtahan verən", "Экзаменуемый", "Sınava girən",
    /*  5 */ "Start", "Başlama", "Начало", "Başlangıç",
    /*  6 */ "End", "Bitmə", "Конец", "Bitiş",
    /*  7 */ "Correct", "Doğru", "Правильные", "Doğru",
    /*  8 */ "Incorrect", "Yanlış", "Неправильные", "Yanlış",
    /*  9 */ "Unanswered", "Cavabsız", "Без ответа", "Cevapsız",
    /* 10 */ "Score", "Bal", "Баллы", "Puan",
    /* 11 */ "Subject", "Fənn", "Предмет", "Ders",
    /* 12 */ "Subject \"%s\", Question %s", "Fənn \"%s\", Sual %s",
             "Предмет \"%s\", Вопрос %s", "Ders \"%s\", Soru %s",
    /* 13 */ "Question follow-up", "Sualın ardı", "Продолжение вопроса", "Sorunun devamı",
};
// clang-format on

QString resultLabel(int row)
{
    // Checked before the cell number is formed, so a wrong row gives a null text instead of a read
    // beyond the table.
    if (row < 0 || row >= ResultLabelRowCount)
        return {};
    // The global is read on each call: a language change shows in the next lookup, not in texts
    // already returned.
    const int language = resultLanguageIndex >= 0 && resultLanguageIndex < ResultLanguageCount
                             ? resultLanguageIndex
                             : 0;
    // Each row holds four cells, so row 7 in language 2 is cell 7 * 4 + 2 = 30, "Правильные". The
    // %s marks of row 12 come back unfilled.
    return QString::fromUtf8(ResultLabelTable[row * ResultLanguageCount + language]);
}
