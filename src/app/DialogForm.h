#pragma once

class QDialog;
class QLayout;
class QPushButton;
class QVBoxLayout;

// Lays out a dialog: fields above, OK and Cancel at the bottom right, the
// dialog exactly as large as they need. Creates the two buttons without
// captions and returns the dialog's layout for more rows.
QVBoxLayout* layOutOkCancelForm(QDialog& dialog, QLayout* fields, QPushButton*& ok,
                                QPushButton*& cancel);
