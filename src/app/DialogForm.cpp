/*
 * Assembles a form dialog from parts created separately. makeHeading and makeFieldGrid come first,
 * because layOut adds the check box to the finished grid and continues the tab chain from its last
 * edit. layOut then puts the parts into one vertical form installed on the dialog, which becomes
 * the parent of their widgets.
 */
#include "DialogForm.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Returns the form so that layOut can still insert the heading at index 0, above the fields.
QVBoxLayout* layOutOkCancelForm(QDialog& dialog, QLayout* fields, QPushButton*& ok,
                                QPushButton*& cancel)
{
    ok = new QPushButton;
    cancel = new QPushButton;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* form = new QVBoxLayout(&dialog);
    form->setSizeConstraint(QLayout::SetFixedSize);
    form->addLayout(fields);
    form->addLayout(buttons);
    return form;
}

namespace DialogForm {

QLabel* makeHeading()
{
    auto* heading = new QLabel;
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    return heading;
}

QGridLayout* makeFieldGrid(QDialog& dialog, std::initializer_list<FieldRow> rows)
{
    auto* grid = new QGridLayout;
    grid->setColumnMinimumWidth(1, 240);
    int line = 0;
    QWidget* previous = nullptr;
    for (const FieldRow& row : rows) {
        // The row is const, but its label and edit are references, so these assignments set the
        // caller's own pointers.
        row.label = new QLabel;
        row.edit = new QLineEdit;
        row.label->setBuddy(row.edit);
        grid->addWidget(row.label, line, 0);
        grid->addWidget(row.edit, line, 1);
        if (row.extra)
            grid->addWidget(row.extra, line, 2, Qt::AlignLeft);
        if (previous)
            dialog.setTabOrder(previous, row.edit);
        previous = row.edit;
        ++line;
    }
    return grid;
}

void layOut(QDialog& dialog, QLabel* heading, QGridLayout* grid, QLineEdit* lastEdit,
            QCheckBox* checkBox, QPushButton*& ok, QPushButton*& cancel)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // The row count is read before the insertion: with rows 0 and 1 filled it is 2, so the check
    // box gets row 2, under the edits.
    grid->addWidget(checkBox, grid->rowCount(), 1);
    layOutOkCancelForm(dialog, grid, ok, cancel)->insertWidget(0, heading);
    ok->setDefault(true);
    dialog.setTabOrder(lastEdit, checkBox);
    dialog.setTabOrder(checkBox, ok);
    dialog.setTabOrder(ok, cancel);
}

} // namespace DialogForm
