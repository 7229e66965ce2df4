/*
 * Rates a new password with the same function in the live gauge and in the final check; the check
 * stops at the first failure, so one message is shown at a time.
 */
#include "NewPassword.h"

#include "MessageTable.h"
#include "Prompts.h"
#include "TessarinUtils.h"

#include <QLineEdit>
#include <QProgressBar>

namespace {

// A password must be stronger than this.
constexpr int PasswordMinExcludedStrength = 2;

bool refuse(QLineEdit& field, int messageRow)
{
    prompts().showMessage(messageText(messageRow));
    field.setFocus();
    return false;
}

} // namespace

void followPasswordStrength(QLineEdit& password, QProgressBar& gauge)
{
    gauge.setRange(0, 100);
    gauge.setValue(0);
    // With the gauge as context, the connection ends when it is destroyed, so the captured
    // reference stays valid.
    QObject::connect(&password, &QLineEdit::textChanged, &gauge, [&gauge](const QString& text) {
        gauge.setValue(TessarinUtils::getStrenthOfPassword(text));
    });
}

bool acceptNewPassword(QLineEdit& password, QLineEdit& confirmation)
{
    // A strength of 2 is refused, 3 passes.
    if (TessarinUtils::getStrenthOfPassword(password.text()) <= PasswordMinExcludedStrength)
        return refuse(password, msg::PasswordComplexityTooLow);
    if (confirmation.text() != password.text())
        return refuse(confirmation, msg::ConfirmationPasswordDiffers);
    return true;
}
