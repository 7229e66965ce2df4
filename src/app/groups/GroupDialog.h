#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the name of a new group or the new name of an existing one. OK
// (or Enter in the name) trims the name and ends with Accepted only when no
// other group of the account has it, letter case counting.
class GroupDialog : public QDialog
{
public:
    // userId is the signed-in account whose groups the name must differ from.
    explicit GroupDialog(qint64 userId);

    bool editMode() const { return m_editMode; }
    void setEditMode(bool value) { m_editMode = value; }
    qint64 id() const { return m_id; }
    void setId(qint64 value) { m_id = value; }
    const QString& groupName() const { return m_groupName; }
    // Also fills the edit.
    void setGroupName(const QString& value);

    QLabel* labelTitle;
    QLineEdit* edit;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

private:
    void confirm();

    qint64 m_userId;
    bool m_editMode = false;
    qint64 m_id = 0;
    QString m_groupName;
};
