#include "NumberEdits.h"

#include <cfloat>
#include <limits>

CountEdit::CountEdit(int minimum, int maximum, QWidget* parent) : QSpinBox(parent)
{
    setRange(minimum, maximum);
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

QValidator::State CountEdit::validate(QString& input, int& pos) const
{
    const QValidator::State state = QSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // A number beyond the range may be typed; the end of editing takes it
    // back (an intermediate input is corrected to the previous value).
    bool isNumber = false;
    locale().toInt(input.trimmed(), &isNumber);
    return isNumber ? QValidator::Intermediate : QValidator::Invalid;
}

ExactNumberEdit::ExactNumberEdit(QWidget* parent) : QDoubleSpinBox(parent)
{
    // The spin box rounds every value to its decimals: with the most it
    // allows, a stored double comes back unchanged.
    setDecimals(DBL_MAX_10_EXP + DBL_DIG);
    setRange(0, std::numeric_limits<double>::max());
    setKeyboardTracking(false);
}

QString ExactNumberEdit::textFromValue(double value) const
{
    // The shortest text that reads back as the same double.
    QString text = locale().toString(value, 'f', QLocale::FloatingPointShortest);
    if (!isGroupSeparatorShown())
        text.remove(locale().groupSeparator());
    return text;
}
