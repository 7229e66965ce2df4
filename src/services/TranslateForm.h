#pragma once

#include <functional>

class QWidget;

// The window classes whose captions come from the message table, in the
// order TranslateForm tests a window against them.
enum class TTranslatedWindow : int
{
    FormLogin,
    FormMain,
    FormRegisterUser,
    FormNewExamProject,
    FormExamProperty,
    FormGroup,
    FormStudent,
    FormReport,
    FormNewQuestionBase,
    FormDatabaseLogin,
    FormMakeExam,
    FormDocumentGroupInfo,
    FormOptions,
    FormSelectResultImage,
    FormSelectResultImageQuality,
    FormTickets,
    FormTicketCount,
    FormSelectExportIdentification,
    Count
};

// Sets the captions of a window's components from the message table in the
// current language. Runs the caption setter of every known class the window
// belongs to; a window of any other class is left as it is.
void TranslateForm(QWidget& form);

// Plugs in the caption setter of one window class; it is called with every
// window being translated and leaves windows of other classes alone.
void SetCaptionSetter(TTranslatedWindow windowClass, std::function<void(QWidget&)> setter);

// Registers TWindow's caption setter while the program starts. Place one at
// namespace scope in the window's own source file, which is linked in
// whenever the window can exist:
//   const TCaptionSetterRegistration<TFormLogin> loginCaptions(
//       TTranslatedWindow::FormLogin, &SetLoginCaptions);
template <class TWindow> class TCaptionSetterRegistration
{
public:
    TCaptionSetterRegistration(TTranslatedWindow windowClass, void (*setCaptions)(TWindow&))
    {
        SetCaptionSetter(windowClass, [setCaptions](QWidget& form) {
            if (auto* window = dynamic_cast<TWindow*>(&form))
                setCaptions(*window);
        });
    }
};
