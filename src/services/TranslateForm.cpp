#include "TranslateForm.h"

#include <array>

namespace {

using TCaptionSetters =
    std::array<std::function<void(QWidget&)>, static_cast<int>(TTranslatedWindow::Count)>;

// Filled while the program's static objects are built, so it must exist
// before any of them asks for it.
TCaptionSetters& CaptionSetters()
{
    static TCaptionSetters setters;
    return setters;
}

} // namespace

void SetCaptionSetter(TTranslatedWindow windowClass, std::function<void(QWidget&)> setter)
{
    CaptionSetters()[static_cast<int>(windowClass)] = std::move(setter);
}

void TranslateForm(QWidget& form)
{
    for (const auto& setter : CaptionSetters()) {
        if (setter)
            setter(form);
    }
}
