#pragma once

#include <functional>

class QWidget;

// The window classes whose captions come from the message table, in the
// order TranslateWindow tests a window against them.
enum class TranslatedWindow : int
{
    Login,
    Main,
    RegisterUser,
    NewExamProject,
    ExamProperty,
    Group,
    Student,
    Report,
    NewQuestionBase,
    QuestionBaseLogin,
    MakeExam,
    QuestionGroupInfo,
    Options,
    SelectResultImage,
    SelectResultImageQuality,
    Tickets,
    TicketCount,
    SelectExportIdentification,
    Count
};

// Sets the captions of a window's components from the message table in the
// current language. Runs the caption setter of every known class the window
// belongs to; a window of any other class is left as it is.
void translateWindow(QWidget& form);

// Plugs in the caption setter of one window class; it is called with every
// window being translated and leaves windows of other classes alone.
void setCaptionSetter(TranslatedWindow windowClass, std::function<void(QWidget&)> setter);

// Registers TWindow's caption setter while the program starts. Place one at
// namespace scope in the window's own source file, which is linked in
// whenever the window can exist:
//   const CaptionSetterRegistration<LoginDialog> loginCaptions(
//       TranslatedWindow::Login, &setLoginCaptions);
template <class TWindow> class CaptionSetterRegistration
{
public:
    CaptionSetterRegistration(TranslatedWindow windowClass, void (*setCaptions)(TWindow&))
    {
        setCaptionSetter(windowClass, [setCaptions](QWidget& form) {
            if (auto* window = dynamic_cast<TWindow*>(&form))
                setCaptions(*window);
        });
    }
};
