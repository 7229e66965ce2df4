#pragma once

#include <QLineEdit>

// The name edits of the designer's and the question-base mode's cards:
// Enter ends the edit (editingFinished, as leaving it does) and goes no
// further, so that no default button answers it.
class NameEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit NameEdit(QWidget* parent = nullptr);

    // The text shown is the default name of a node just made: when the edit
    // next gets the focus, the whole name is selected, so that what is typed
    // replaces it. Another text shown withdraws the offer.
    void offerDefaultName();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool m_defaultNameOffered = false;
};
