#pragma once

#include <QLineEdit>

// The name edits of the designer's and the question-base mode's cards:
// Enter ends the edit (editingFinished, as leaving it does) and goes no
// further, so that no default button answers it.
class NameEdit : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
