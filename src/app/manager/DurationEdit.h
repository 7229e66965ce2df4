#pragma once

#include <QLineEdit>

// The duration of an exam in hours and minutes, shown as "HH:mm". What is
// typed is read when editing ends: a number alone is minutes ("30" is half
// an hour, "90" an hour and a half), hours and minutes take a colon
// ("1:30"). Text that is neither, or a day or more, is taken back. Getting
// the focus selects the whole text, so that typing replaces it.
class DurationEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DurationEdit(QWidget* parent = nullptr);

    // The duration shown, in minutes.
    int minutes() const { return m_minutes; }
    void setMinutes(int minutes);
    // Takes what was typed as the duration shown (or shows the duration
    // again when the text is none); also done when editing ends.
    void acceptTyped();

    static QString durationText(int minutes);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    int m_minutes = 0;
};
