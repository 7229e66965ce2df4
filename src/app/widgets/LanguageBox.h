#pragma once

class QComboBox;

// Fills a language box with the four languages, each in its own language and
// with its flag, in the order of the language index.
void fillLanguageBox(QComboBox& box);
