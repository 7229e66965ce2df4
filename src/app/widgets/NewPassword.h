#pragma once

class QLineEdit;
class QProgressBar;

// What the registration and change-password windows share about a newly
// chosen password. Both take it exactly as typed: a blank at either end is
// part of it, as it is when the password is typed at sign-in.

// The gauge shows the strength of the edit's text from now on.
void followPasswordStrength(QLineEdit& password, QProgressBar& gauge);

// The password must be stronger than 2, then the confirmation must be the
// same text. A refused edit gets the focus after its message; true when both
// checks pass.
bool acceptNewPassword(QLineEdit& password, QLineEdit& confirmation);
