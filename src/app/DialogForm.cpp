#include "DialogForm.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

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
