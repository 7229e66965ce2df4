/*
 * Shows one question's answer sheet in a modal window of fixed size. showQuestionInfo() builds the
 * dialog on the stack, has it captioned, gives a temporary drawing surface the question to paint,
 * and embeds that surface in the bottom panel. Everything lasts only until the dialog closes.
 */
#include "QuestionTypeInfoDialog.h"

#include "DrawingSurface.h"
#include "ExamTree.h"
#include "MessageTable.h"
#include "TessarinUtils.h"
#include "TranslateWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <memory>

namespace {

// The platform's default cursor on the surface.
constexpr int InfoSurfaceCursor = 0;

void setInfoCaptions(QuestionTypeInfoDialog& dialog)
{
    dialog.setWindowTitle(messageText(msg::SelectedQuestionTypes));
}

// Registered during static initialisation, so the setter is in place before a dialog is built.
const CaptionSetterRegistration<QuestionTypeInfoDialog>
    infoCaptions(TranslatedWindow::QuestionGroupInfo, &setInfoCaptions);

} // namespace

QuestionTypeInfoDialog::QuestionTypeInfoDialog(QWidget* parent) : QDialog(parent)
{
    panelTop = new QWidget(this);
    panelTop->setFixedHeight(41);
    ratingDifficult = new QLabel(QStringLiteral("\u2605\u2606\u2606\u2606\u2606"), panelTop);
    labelDifficult = new QLabel(QStringLiteral("Very easy"), panelTop);
    QFont bold = labelDifficult->font();
    bold.setBold(true);
    labelDifficult->setFont(bold);
    auto* topLayout = new QHBoxLayout(panelTop);
    topLayout->addWidget(ratingDifficult);
    topLayout->addWidget(labelDifficult);
    topLayout->addStretch();

    panelBottom = new QWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panelTop);
    layout->addWidget(panelBottom, 1);
    // With no margins or spacing, the 41-pixel top strip leaves the surface's panel 984 × 580.
    setFixedSize(984, 621);
}

void QuestionTypeInfoDialog::showQuestionInfo(Question& question, QWidget* parent)
{
    QuestionTypeInfoDialog dialog(parent);
    // The constructor sets no window title; it comes from setInfoCaptions().
    translateWindow(dialog);
    // Not one of the main window's surfaces: those keep what they show.
    const auto surface = std::make_unique<DrawingSurface>();
    surface->setPaintType(SurfacePaintType::AnswerViewMode);
    // The surface is given the caller's question by address, which holds because exec() returns
    // only after the window closes.
    surface->setPaintObject(&question);
    TessarinUtils::embedSurfaceInPanel(surface.get(), dialog.panelBottom, false, InfoSurfaceCursor,
                                       true);
    dialog.exec();
}
