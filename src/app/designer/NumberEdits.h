#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>

// A whole count in a fixed range (the size of an answer grid, a number of
// mistakes). Its value changes when editing ends, not with every key, so
// typing "10" never passes through 1; a typed value outside the range is
// taken back: the editor returns to the value it had.
class CountEdit : public QSpinBox
{
public:
    CountEdit(int minimum, int maximum, QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
};

// A positive number of the scoring (numerator, denominator) shown exactly
// as stored, in as many decimals as it has, with no upper bound. Its value
// changes when editing ends.
class ExactNumberEdit : public QDoubleSpinBox
{
public:
    explicit ExactNumberEdit(QWidget* parent = nullptr);

    QString textFromValue(double value) const override;
};
