#include "TranslateWindow.h"

#include <array>

namespace {

using CaptionSetters =
    std::array<std::function<void(QWidget&)>, static_cast<int>(TranslatedWindow::Count)>;

// Filled while the program's static objects are built, so it must exist
// before any of them asks for it.
CaptionSetters& captionSetters()
{
    static CaptionSetters setters;
    return setters;
}

} // namespace

void setCaptionSetter(TranslatedWindow windowClass, std::function<void(QWidget&)> setter)
{
    captionSetters()[static_cast<int>(windowClass)] = std::move(setter);
}

void translateWindow(QWidget& form)
{
    for (const auto& setter : captionSetters()) {
        if (setter)
            setter(form);
    }
}
