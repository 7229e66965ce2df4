#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the initials of a new or edited student and shows the student's
// access code, which only the server makes. OK trims the initials and ends
// with Accepted only when no other student of the group has them and no
// other student of the account's groups has the access code.
class StudentDialog : public QDialog
{
public:
    // userId is the signed-in account; rebuildStudents reloads the group's
    // student list of the main window (the checks' server calls may leave
    // it closed).
    StudentDialog(qint64 userId, std::function<void(qint64 gid)> rebuildStudents);

    bool editMode() const { return m_editMode; }
    void setEditMode(bool value) { m_editMode = value; }
    qint64 id() const { return m_id; }
    void setId(qint64 value) { m_id = value; }
    qint64 gid() const { return m_gid; }
    void setGid(qint64 value) { m_gid = value; }
    const QString& initials() const { return m_initials; }
    // Also fills its edit.
    void setInitials(const QString& value);
    const QString& identity() const { return m_identity; }
    // Also fills its edit.
    void setIdentity(const QString& value);

    QLabel* labelTitle;
    QLabel* labelInitials;
    QLineEdit* editInitials;
    QLineEdit* editWorkNumber;
    QPushButton* buttonGenerateWorkNumber;
    QPushButton* buttonOk;
    QPushButton* buttonCancel;

private:
    void confirm();
    // The checks of OK; true when both values are free.
    bool valuesAreFree();
    void generateWorkNumber();
    void keepStudentListOpen();

    qint64 m_userId;
    std::function<void(qint64 gid)> m_rebuildStudents;
    bool m_editMode = false;
    qint64 m_id = 0;
    qint64 m_gid = 0;
    QString m_initials;
    QString m_identity;
};
