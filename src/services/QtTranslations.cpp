#include "QtTranslations.h"

#include "MessageTable.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace {

// The translator installed now and the language it was loaded for. The
// application owns it, so that it ends with the application.
QPointer<QTranslator> gTranslator;
int gTranslatorLanguage = 0;

} // namespace

void installQtTranslations(int languageIndex)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    if (gTranslator) {
        // The same language again: a new translator would only make every
        // window retranslate itself.
        if (gTranslatorLanguage == languageIndex)
            return;
        QCoreApplication::removeTranslator(gTranslator);
        delete gTranslator;
    }
    if (languageIndex <= 0 || languageIndex >= MessageLanguageCount)
        return;
    auto* translator = new QTranslator(application);
    // Debian ships no Qt translation for Azerbaijani (there is no
    // qtbase_az.qm), so an Azerbaijani window keeps Qt's English texts.
    if (!translator->load(languageLocale(static_cast<Language>(languageIndex)),
                          QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    gTranslator = translator;
    gTranslatorLanguage = languageIndex;
}
