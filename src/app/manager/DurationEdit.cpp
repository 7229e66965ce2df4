/*
 * Reads a typed duration as minutes and shows it again as padded hours and minutes. The validator
 * limits the keystrokes, typedMinutes() judges the finished text, and m_minutes keeps the last
 * accepted value to fall back on.
 */
#include "DurationEdit.h"

#include "widgets/WidgetParts.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include <optional>

namespace {

constexpr int MinutesPerDay = 24 * 60;

// Minutes, or hours and minutes with a colon; none for any other text.
std::optional<int> typedMinutes(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\d{1,4})(?::(\d{1,2}))?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int minutes = match.captured(1).toInt();
    if (match.hasCaptured(2)) {
        const int afterHours = match.captured(2).toInt();
        // "1:75" is refused rather than carried over to 2:15.
        if (afterHours >= 60)
            return std::nullopt;
        minutes = minutes * 60 + afterHours;
    }
    // 1439, shown as "23:59", is the largest value accepted; "24:00" gives 1440 and is refused.
    if (minutes >= MinutesPerDay)
        return std::nullopt;
    return minutes;
}

} // namespace

DurationEdit::DurationEdit(QWidget* parent) : QLineEdit(parent)
{
    // Looser than typedMinutes(): it lets unfinished text such as "1:" pass, so that editing can
    // end and acceptTyped() can put the old duration back.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral(R"(\s*\d{0,4}(:\d{0,2})?\s*)")), this));
    setMinutes(0);
    connect(this, &QLineEdit::editingFinished, this, &DurationEdit::acceptTyped);
}

void DurationEdit::setMinutes(int minutes)
{
    m_minutes = minutes;
    setText(durationText(minutes));
}

void DurationEdit::acceptTyped()
{
    setMinutes(typedMinutes(text()).value_or(m_minutes));
}

QString DurationEdit::durationText(int minutes)
{
    return QStringLiteral("%1:%2")
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

void DurationEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    if (!isReadOnly())
        selectAllOfFocusedEdit(*this);
}
