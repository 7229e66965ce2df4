/*
 * Gives each box row its name and flag from one shared index.
 */
#include "LanguageBox.h"

#include "DialogImages.h"

#include <QComboBox>
#include <iterator>

namespace {

// Must keep the order of the flags in languageFlag().
const char* const LanguageNames[] = {"English", "Azərbaycanca", "Русский", "Türkçe"};

} // namespace

void fillLanguageBox(QComboBox& box)
{
    for (int i = 0; i < int(std::size(LanguageNames)); ++i)
        box.addItem(languageFlag(i), QString::fromUtf8(LanguageNames[i]));
}
