#pragma once

#include <QDialog>
#include <QStringList>

class ExamProperties;
class ExamProperty;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Edits one exam property: its name and the values an examinee chooses
// from, one per line. OK cleans the lines first (trimmed, empty lines and
// repeats in other letter case dropped) and needs a name, at least one
// value and a name no other property of the project has.
class ExamPropertyDialog : public QDialog
{
    Q_OBJECT
public:
    ExamPropertyDialog();

    // The project's properties, for the name check; not owned.
    void setExamProperties(const ExamProperties* properties) { m_properties = properties; }
    // The property being edited, or null to add one; not owned. Fills the
    // name and the lines from it.
    void setExamProperty(const ExamProperty* property);

    // What OK accepted (already cleaned).
    QString propertyName() const;
    QStringList values() const;

    // The lines kept by the cleaning of OK, in their order.
    static QStringList cleanLines(const QStringList& lines);

    QLabel* labelInfo = nullptr;
    QLabel* labelPropertyName = nullptr;
    QLineEdit* editPropertyName = nullptr;
    QPlainTextEdit* editValues = nullptr;
    QLabel* labelNumberOfLines = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildComponents();
    void showLineCount();
    void acceptIfValid();
    bool nameTakenByAnother(const QString& name) const;

    const ExamProperties* m_properties = nullptr;
    const ExamProperty* m_property = nullptr;
};
