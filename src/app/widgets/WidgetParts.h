#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStyle>

class QAction;
class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small pieces the program's cards and dialogs are made of.

// A tool-bar action with a standard image and its designed caption (shown
// as the tool tip until a caption setter replaces it).
QAction* newToolAction(QWidget* owner, const QString& objectName, QStyle::StandardPixmap image,
                       const QString& designCaption);
// A bold label: the title line of a card or dialog.
QLabel* newTitleLabel(QWidget* parent, const QString& designText = QString());
// OK and Cancel at the right end of a row; Cancel rejects the dialog, OK is
// connected by the dialog itself.
QHBoxLayout* newOkCancelRow(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel);
// Selects the whole text of an edit that has just got the focus, so that
// typing replaces it. Call from the edit's focusInEvent.
void selectAllOfFocusedEdit(QLineEdit& edit);
// The desktop's keys for a standard action, or fallback where the desktop
// binds none (QKeySequence::SaveAs has no key on several desktops).
QList<QKeySequence> standardKeysOr(QKeySequence::StandardKey key, const QKeySequence& fallback);
// Where the dialogs that open or save a project start: beside the open
// project, else where the last project was opened or saved (see
// dialogStartFolder).
QString projectDialogFolder();
