#pragma once

// Qt's own texts (the buttons of message boxes, file dialogs, the context
// menus of edit fields) in the program's language.

// Installs Qt's translation for a language index of the message table on the
// application, in place of the one installed for an earlier language; English
// needs none. Without an application it does nothing.
void installQtTranslations(int languageIndex);
