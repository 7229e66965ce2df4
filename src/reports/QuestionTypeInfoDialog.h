#pragma once

#include <QDialog>

class QLabel;
class QWidget;
class Question;

// Shows the answer sheet of a kind of question (its type, answer type and
// grid size) on a drawing surface of its own, for the make-exam dialog.
class QuestionTypeInfoDialog : public QDialog
{
public:
    explicit QuestionTypeInfoDialog(QWidget* parent = nullptr);

    // Shows question's answer sheet modally; the caller keeps the question.
    static void showQuestionInfo(Question& question, QWidget* parent = nullptr);

    QWidget* panelTop;
    QLabel* ratingDifficult; // left at the first of five stars
    QLabel* labelDifficult;
    QWidget* panelBottom; // holds the surface
};
