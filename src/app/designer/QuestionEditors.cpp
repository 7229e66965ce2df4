// The question, header and footer cards shared by the designer and the
// question-base mode: the question's type, grid, scoring, difficulty and
// readiness; a header's or footer's text, font, size, colour, alignment and
// style. Each editor changes the model, then leaves the rest to the mode.
#include "ExamEditorCard.h"

#include "ColorPicker.h"
#include "DrawingSurface.h"
#include "EditorWidgets.h"
#include "ExamTreeModel.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "NumberEdits.h"
#include "TessarinUtils.h"
#include "widgets/ActionIcons.h"
#include "widgets/NameEdit.h"
#include "widgets/RatingControl.h"
#include "widgets/ToggleSwitch.h"

#include "ExamTree.h"

#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <tuple>

using namespace EditorWidgets;

namespace {

// The default cursor of the embedded surfaces: 6 on the answer grid, 0 on
// header and footer previews.
constexpr int GridCursor = 6;
constexpr int TextCursor = 0;

// Draws the text centred on a transparent 18 by 18 pixmap, so the button's own background shows
// through in its normal and pressed states.
QIcon letter(const QString& text, bool bold = false, bool italic = false)
{
    QPixmap pixmap(18, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(bold);
    font.setItalic(italic);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 18, 18), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

// The font style bits of the colon cards: 0 bold, 1 italic, 2 underline,
// 3 strike-out.
bool hasStyle(const Font& font, int style)
{
    // Three styles are named and the default stands for strike-out, so callers must pass one of
    // the four style numbers. A weight other than Bold counts as not bold.
    switch (style) {
    case ColonCard::Bold:
        return font.weight == FontWeight::Bold;
    case ColonCard::Italic:
        return font.slant == FontSlant::Italic;
    case ColonCard::Underline:
        return font.underline;
    default:
        return font.strikeOut;
    }
}

// Writes the opposite of what hasStyle() reports, so calling it twice with the same style restores
// a font whose weight and slant were Regular, Bold or Italic.
void switchStyle(Font& font, int style)
{
    const bool on = !hasStyle(font, style);
    switch (style) {
    case ColonCard::Bold:
        font.weight = on ? FontWeight::Bold : FontWeight::Regular;
        break;
    case ColonCard::Italic:
        font.slant = on ? FontSlant::Italic : FontSlant::Regular;
        break;
    case ColonCard::Underline:
        font.underline = on;
        break;
    default:
        font.strikeOut = on;
    }
}

// Carries family and style but not the size, because its users apply it to the font box, where the
// item's own size could make the names too large or too small to read.
QFont previewFont(const Font& font)
{
    QFont preview(font.family);
    preview.setBold(font.weight == FontWeight::Bold);
    preview.setItalic(font.slant == FontSlant::Italic);
    preview.setUnderline(font.underline);
    preview.setStrikeOut(font.strikeOut);
    return preview;
}

// One surface is moved between panels, so its paint type and object are replaced whenever a card
// is shown. Does nothing without a surface, which lets the cards be filled before one is attached.
void embed(DrawingSurface* surface, QWidget* panel, SurfacePaintType type, PaintObject object,
           int cursor)
{
    if (!surface)
        return;
    surface->setPaintType(type);
    surface->setPaintObject(object);
    TessarinUtils::embedSurfaceInPanel(surface, panel, false, cursor, true);
    surface->update();
}

} // namespace

// --- building ---------------------------------------------------------------

void ExamEditorCard::buildQuestionCard(const QString& name)
{
    cardQuestion = newCard(cardPanel, name);
    labelQuestionTitle = new QLabel;
    labelQuestionName = new QLabel;
    editQuestionName = new NameEdit;
    editQuestionName->setObjectName(QStringLiteral("editQuestionName"));
    // Takes the pointer by reference, so it assigns the member itself. The two empty items are
    // placeholders: setEditorCaptions() only renames items 0 and 1 and needs them to exist.
    const auto combo = [](QComboBox*& box, const QString& name) {
        box = new QComboBox;
        box->setObjectName(name);
        box->addItems({QString(), QString()});
    };
    combo(comboBoxQuestionType, QStringLiteral("comboBoxQuestionType"));
    combo(comboBoxAnswerType, QStringLiteral("comboBoxAnswerType"));
    combo(comboBoxDescriptionForm, QStringLiteral("comboBoxDescriptionForm"));
    // These limits also bound what the setters receive: 2 to 11 variants and 1 to 9 blocks both
    // fit the quint8 that connectEditors() casts to.
    editNumberOfVariants = new CountEdit(2, 11);
    editNumberOfBlocks = new CountEdit(1, 9);
    editNumerator = new ExactNumberEdit;
    editDenominator = new ExactNumberEdit;
    editWrongRightLeadCoef = new CountEdit(1, 10);
    toggleSwitchWrongRightLead = newSwitch(QStringLiteral("toggleSwitchWrongRightLead"));
    toggleSwitchAnswer = newSwitch(QStringLiteral("toggleSwitchAnswer"));
    toggleSwitchMoveable = newSwitch(QStringLiteral("toggleSwitchMoveable"));
    ratingDifficulty = new RatingControl;
    labelDifficult = new QLabel;
    panelAnswer = new QWidget;
    panelAnswer->setObjectName(QStringLiteral("panelAnswer"));
    panelAnswer->setMinimumHeight(160);
    buttonAddPage = newButton(QStringLiteral("buttonAddPage"));
    buttonAdditionalItems = newButton(QStringLiteral("buttonAdditionalItems"));
    buttonDeleteQuestion = newButton(QStringLiteral("buttonDeleteQuestion"));
    buttonGotoParent = newButton(QStringLiteral("buttonGotoParent"));

    auto* form = new QFormLayout;
    form->addRow(labelQuestionName, editQuestionName);
    // The label is created inside the argument and stored in its member on the way, as in the rows
    // below, so that setEditorCaptions() can fill in its text later.
    form->addRow(labelQuestionType = new QLabel, comboBoxQuestionType);
    form->addRow(labelAnswerType = new QLabel, comboBoxAnswerType);
    form->addRow(labelDescriptionForm = new QLabel, comboBoxDescriptionForm);
    form->addRow(labelNumberOfVariants = new QLabel, editNumberOfVariants);
    form->addRow(labelNumberOfBlocks = new QLabel, editNumberOfBlocks);
    form->addRow(labelNumerator = new QLabel, editNumerator);
    form->addRow(labelDenominator = new QLabel, editDenominator);
    form->addRow(toggleSwitchWrongRightLead);
    form->addRow(labelWrongRightLeadCoef = new QLabel, editWrongRightLeadCoef);
    form->addRow(labelDifficult, ratingDifficulty);
    form->addRow(toggleSwitchMoveable);
    form->addRow(toggleSwitchAnswer);
    // Kept as a layout of its own in front of the stretch, so a button added to it later still
    // stands with the others on the left.
    questionButtons = new QHBoxLayout;
    for (QPushButton* button :
         {buttonAddPage, buttonAdditionalItems, buttonDeleteQuestion, buttonGotoParent})
        questionButtons->addWidget(button);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addLayout(questionButtons);
    buttonRow->addStretch(1);
    auto* column = new QVBoxLayout(cardQuestion);
    column->addWidget(labelQuestionTitle);
    column->addLayout(buttonRow);
    column->addLayout(form);
    column->addWidget(panelAnswer, 1);
}

// Runs once for the header and once for the footer. The object names come from the card's name:
// "x" gives "xView" for the preview panel and "xText" for the text edit.
void ExamEditorCard::buildColonCard(ColonCard& colon, const QString& name)
{
    colon.card = newCard(cardPanel, name);
    colon.panelTop = new QWidget;
    colon.labelView = new QLabel;
    colon.panelTopView = new QWidget;
    colon.panelTopView->setObjectName(name + QStringLiteral("View"));
    auto* top = new QVBoxLayout(colon.panelTop);
    top->addWidget(colon.labelView);
    top->addWidget(colon.panelTopView, 1);

    colon.fontName = new QFontComboBox;
    colon.fontSize = new QSpinBox;
    colon.fontSize->setRange(1, 400);
    colon.colorPicker = new ColorPicker;
    auto* tools = new QHBoxLayout;
    tools->addWidget(colon.fontName);
    tools->addWidget(colon.fontSize);
    tools->addWidget(colon.colorPicker);
    // The order must match ColonCard's Align values. The same index picks the button, its icon,
    // its tool tip and its pair in connectColonCard().
    const std::array<ActionIcon, ColonCard::AlignCount> alignIcons{
        ActionIcon::AlignLeft, ActionIcon::AlignHorizontalCenter, ActionIcon::AlignRight,
        ActionIcon::AlignTop,  ActionIcon::AlignVerticalCenter,   ActionIcon::AlignBottom};
    for (int i = 0; i < ColonCard::AlignCount; ++i) {
        colon.alignButtons[i] = new QToolButton;
        colon.alignButtons[i]->setCheckable(true);
        colon.alignButtons[i]->setIcon(actionIcon(alignIcons[i]));
        tools->addWidget(colon.alignButtons[i]);
    }
    // The index is also the style number given to hasStyle() and switchStyle(), so the order has
    // to stay bold, italic, underline, strike-out.
    const std::array<QIcon, ColonCard::StyleCount> styleIcons{
        letter(QStringLiteral("B"), true), letter(QStringLiteral("I"), false, true),
        letter(QStringLiteral("U")), letter(QStringLiteral("S"))};
    for (int i = 0; i < ColonCard::StyleCount; ++i) {
        colon.styleButtons[i] = new QToolButton;
        colon.styleButtons[i]->setCheckable(true);
        colon.styleButtons[i]->setIcon(styleIcons[i]);
        tools->addWidget(colon.styleButtons[i]);
    }
    tools->addStretch(1);

    colon.panelBottomInfo = new QLabel;
    colon.richEdit = new QPlainTextEdit;
    colon.richEdit->setObjectName(name + QStringLiteral("Text"));
    auto* column = new QVBoxLayout(colon.card);
    column->addWidget(colon.panelTop, 1);
    column->addLayout(tools);
    column->addWidget(colon.panelBottomInfo);
    column->addWidget(colon.richEdit, 1);
}

// Needs the finished cards. The parameter editors end in editParameter(), which decides whether
// the change counts, so the handlers here hold only the conversion from widget value to setter.
void ExamEditorCard::connectEditors()
{
    connect(editQuestionName, &QLineEdit::editingFinished, structureModel, &ExamTreeModel::repaint);
    // Each editor writes its own parameter only: a value that another editor
    // cannot show exactly is never written back through it.
    using Setter = std::function<void(Question&, int)>;
    // List indexes start at 0 and the enumerations at 1, hence the + 1: the second entry, index 1,
    // becomes value 2. showQuestionCard() may select no item, but it blocks the signals, so that
    // -1 does not arrive here.
    const std::pair<QComboBox*, Setter> lists[] = {
        {comboBoxQuestionType,
         [](Question& q, int index) { q.setQuestionType(QuestionType(index + 1)); }},
        {comboBoxAnswerType,
         [](Question& q, int index) { q.setAnswerType(AnswerType(index + 1)); }},
        // Set as it is: the form does not change the answer key.
        {comboBoxDescriptionForm,
         [](Question& q, int index) { q.setDescriptionForm(DescriptionForm(index + 1)); }},
    };
    // The setter is captured by value because the table is local and gone when this method
    // returns. The inner lambda may refer to it, since it runs before editParameter() returns.
    for (const auto& list : lists)
        connect(list.first, &QComboBox::currentIndexChanged, this,
                [this, set = list.second](int index) {
                    editParameter([&set, index](Question& q) { set(q, index); });
                });
    const std::pair<CountEdit*, Setter> counts[] = {
        {editNumberOfVariants,
         [](Question& q, int value) { q.setNumberOfVariants(quint8(value)); }},
        {editNumberOfBlocks, [](Question& q, int value) { q.setNumberOfBlocks(quint8(value)); }},
        {editWrongRightLeadCoef, [](Question& q, int value) { q.setWrongRightLeadCoef(value); }},
    };
    // CountEdit reports a value when editing ends, so typing "10" causes one edit with 10 and not
    // a first one with 1.
    for (const auto& count : counts)
        connect(count.first, &QSpinBox::valueChanged, this, [this, set = count.second](int value) {
            editParameter([&set, value](Question& q) { set(q, value); });
        });
    using NumberSetter = void (Question::*)(double);
    using NumberGetter = double (Question::*)() const;
    // Setter and getter go together because the box is refilled with what the question kept: after
    // typing 0 it shows 1. Without the blocker that refill would report a change and run the
    // handler again.
    const std::tuple<ExactNumberEdit*, NumberSetter, NumberGetter> numbers[] = {
        {editNumerator, &Question::setNumerator, &Question::numerator},
        {editDenominator, &Question::setDenominator, &Question::denominator},
    };
    for (const auto& number : numbers) {
        ExactNumberEdit* box = std::get<0>(number);
        connect(box, &QDoubleSpinBox::valueChanged, this,
                [this, box, set = std::get<1>(number), get = std::get<2>(number)](double value) {
                    editParameter([box, set, get, value](Question& q) {
                        (q.*set)(value);
                        // The setter makes a value not above 0 into 1: show what is kept.
                        const QSignalBlocker blocker(box);
                        box->setValue((q.*get)());
                    });
                });
    }
    // Goes through ratingChanged() instead of a plain setter, because a rating of 0 has to be
    // corrected first.
    connect(ratingDifficulty, &RatingControl::valueChanged, this,
            [this](int value) { runGuarded([this, value] { ratingChanged(value); }); });
    using SwitchSetter = void (Question::*)(bool);
    const std::pair<ToggleSwitch*, SwitchSetter> switches[] = {
        {toggleSwitchAnswer, &Question::setReady},
        {toggleSwitchWrongRightLead, &Question::setWrongRightLead},
        {toggleSwitchMoveable, &Question::setMoveable},
    };
    for (const auto& entry : switches)
        connect(entry.first, &ToggleSwitch::clicked, this,
                [this, toggle = entry.first, set = entry.second] {
                    // The colour follows the click even if editParameter() then declines the
                    // change. The state is read from the switch inside the lambda, after the click
                    // has set it.
                    toggle->showStateColor();
                    editParameter([toggle, set](Question& q) { (q.*set)(toggle->isChecked()); });
                });
    connectColonCard(header);
    connectColonCard(footer);
}

// The lambdas keep a reference to the card structure. The callers pass the members header and
// footer, which live as long as the object the connections are bound to.
void ExamEditorCard::connectColonCard(ColonCard& colon)
{
    connect(colon.richEdit, &QPlainTextEdit::textChanged, this,
            [this, &colon] { runGuarded([this, &colon] { colonTextChanged(colon); }); });
    // activated is emitted for a user's choice only, so filling the box in showColonCard() does
    // not reach this handler. The size box below uses valueChanged, which also reports changes
    // made by code and therefore needs a blocker there.
    connect(colon.fontName, &QFontComboBox::activated, this,
            [this, &colon] { runGuarded([this, &colon] { colonFontChosen(colon); }); });
    connect(colon.fontSize, &QSpinBox::valueChanged, this,
            [this, &colon] { runGuarded([this, &colon] { colonFontSizeChanged(colon); }); });
    connect(colon.colorPicker, &ColorPicker::selected, this, [this](ColorPicker* picker) {
        runGuarded([this, picker] { colorSelected(*picker); });
    });
    // Each pair is the direction (true for horizontal) and the alignment value, in button order.
    // The centre has value 0, so left, centre, right is 1, 0, 2; the third button, for example,
    // sends {true, 2}.
    const std::array<std::pair<bool, int>, ColonCard::AlignCount> aligns{
        {{true, 1}, {true, 0}, {true, 2}, {false, 1}, {false, 0}, {false, 2}}};
    for (int i = 0; i < ColonCard::AlignCount; ++i)
        connect(colon.alignButtons[i], &QToolButton::clicked, this, [this, align = aligns[i]] {
            runGuarded([this, align] { alignColonText(align.first, align.second); });
        });
    for (int i = 0; i < ColonCard::StyleCount; ++i)
        connect(colon.styleButtons[i], &QToolButton::clicked, this,
                [this, i] { runGuarded([this, i] { toggleColonFontStyle(i); }); });
}

// Can run again whenever the language changes, because it only replaces texts in existing widgets.
// The question card, the header and footer cards and, for the tool tips, the page cards must have
// been built before.
void ExamEditorCard::setEditorCaptions()
{
    labelQuestionName->setText(messageText(msg::NameLabel));
    buttonAddPage->setText(messageText(msg::NewPage));
    const std::pair<ToggleSwitch*, std::pair<int, int>> switches[] = {
        {toggleSwitchAnswer, {msg::AnswerEntryOff, msg::AnswerEntryOn}},
        {toggleSwitchWrongRightLead, {msg::MistakeDoesNotAffect, msg::MistakeReduces}},
        {toggleSwitchMoveable, {msg::Immovable, msg::Moveable}},
    };
    for (const auto& [toggle, rows] : switches)
        toggle->setCaptions(messageText(rows.first), messageText(rows.second));
    const std::pair<QLabel*, int> labels[] = {
        {labelQuestionType, msg::QuestionType},
        {labelAnswerType, msg::AnswerType},
        {labelNumberOfVariants, msg::NumberOfVariants},
        {labelNumberOfBlocks, msg::NumberOfBlocks},
        {labelDescriptionForm, msg::DescriptionForm},
        {labelNumerator, msg::Numerator},
        {labelDenominator, msg::Denominator},
        {labelWrongRightLeadCoef, msg::MistakesNegatingTruth},
        {header.labelView, msg::View},
        {footer.labelView, msg::View},
        {header.panelBottomInfo, msg::EnterHeaderText},
        {footer.panelBottomInfo, msg::EnterFooterText},
    };
    for (const auto& [label, row] : labels)
        label->setText(messageText(row));
    const std::pair<QComboBox*, std::pair<int, int>> combos[] = {
        {comboBoxQuestionType, {msg::Choice, msg::Matching}},
        {comboBoxAnswerType, {msg::Alphabet, msg::Digit}},
        {comboBoxDescriptionForm, {msg::Horizontal, msg::Vertical}},
    };
    for (const auto& [box, rows] : combos) {
        // Items are renamed in place, which keeps the current choice; clearing and refilling the
        // list would lose it. The blocker makes sure that new captions are not taken for a choice
        // by the user.
        const QSignalBlocker blocker(box);
        box->setItemText(0, messageText(rows.first));
        box->setItemText(1, messageText(rows.second));
    }
    setEditorToolTips();
}

void ExamEditorCard::setEditorToolTips()
{
    const std::pair<QAbstractButton*, int> tips[] = {
        {buttonAdditionalItems, msg::TipNewFilePage},
        {buttonDeleteQuestion, msg::TipDeleteQuestion},
        {buttonGotoParent, msg::TipGoToParent},
        {buttonUndo, msg::TipUndo},
        {buttonRedo, msg::TipRedo},
        {buttonCopyImage, msg::TipCopySelection},
        {buttonCut, msg::TipCutSelection},
        {buttonDeleteImage, msg::TipDeleteSelection},
        {buttonPasteImage, msg::TipPasteSelection},
        {buttonScreenCutter, msg::TipCaptureScreen},
        {buttonDeletePage, msg::TipDeletePage},
        {buttonLoadFile, msg::TipLoadFile},
        {buttonDeleteFile, msg::TipDeletePage},
    };
    for (const auto& [button, row] : tips)
        button->setToolTip(messageText(row));
    // In the order of ColonCard's Align and Style values.
    constexpr std::array<int, ColonCard::AlignCount> alignTips{
        msg::TipAlignLeft, msg::TipAlignHorizontalCenter, msg::TipAlignRight,
        msg::TipAlignTop,  msg::TipAlignVerticalCenter,   msg::TipAlignBottom};
    constexpr std::array<int, ColonCard::StyleCount> styleTips{
        msg::TipBold, msg::TipItalic, msg::TipUnderline, msg::TipStrikeOut};
    for (ColonCard* colon : {&header, &footer}) {
        for (int i = 0; i < ColonCard::AlignCount; ++i)
            colon->alignButtons[i]->setToolTip(messageText(alignTips[i]));
        for (int i = 0; i < ColonCard::StyleCount; ++i)
            colon->styleButtons[i]->setToolTip(messageText(styleTips[i]));
    }
}

// --- question card ----------------------------------------------------------

void ExamEditorCard::showQuestionCard(Question& question)
{
    // While this is false, editParameter() ignores what the editors report. That covers the
    // widgets that the blockers below leave out, such as the switches.
    m_questionFilled = false;
    showQuestionTitle(question);
    const QList<QObject*> editors{
        editQuestionName,        comboBoxQuestionType, comboBoxAnswerType,
        comboBoxDescriptionForm, editNumberOfVariants, editNumberOfBlocks,
        editNumerator,           editDenominator,      editWrongRightLeadCoef};
    // The blockers must outlive the loop that creates them, so they are held here until clear()
    // turns the signals back on.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* editor : editors)
        blockers.push_back(std::make_unique<QSignalBlocker>(editor));
    editQuestionName->setText(question.name());
    // The values start at 1; none selects no item.
    comboBoxQuestionType->setCurrentIndex(int(question.questionType()) - 1);
    comboBoxAnswerType->setCurrentIndex(int(question.answerType()) - 1);
    comboBoxDescriptionForm->setCurrentIndex(int(question.descriptionForm()) - 1);
    // The box limits what it shows: a stored count of 1 would appear as 2. With its signals
    // blocked, the question keeps its stored value until the user edits this box.
    editNumberOfVariants->setValue(question.numberOfVariants());
    editNumberOfBlocks->setValue(question.numberOfBlocks());
    editNumerator->setValue(question.numerator());
    editDenominator->setValue(question.denominator());
    // The coefficient is shown rounded, so 2.4 appears as 2. As the signal is blocked, the
    // fraction is not lost merely by showing the question.
    editWrongRightLeadCoef->setValue(int(std::nearbyint(question.wrongRightLeadCoef())));
    blockers.clear();
    setSwitch(toggleSwitchWrongRightLead, question.wrongRightLead());
    setSwitch(toggleSwitchAnswer, question.ready());
    // editParameter() refuses questions that are not in edit mode, so without this call the
    // editors would have no effect.
    question.setEditMode(true);
    embed(mainSurface, panelAnswer,
          question.ready() ? SurfacePaintType::AnswerEditMode : SurfacePaintType::AnswerViewMode,
          PaintObject(&question), GridCursor);
    showDifficulty(question);
    setSwitch(toggleSwitchMoveable, question.moveable());
    treeStructure->setFocus();
    // Set last, once the editors agree with the question; from here on their changes are taken as
    // the user's.
    m_questionFilled = true;
}

// Separate from showQuestionCard() so that the page count in the title can be renewed without
// refilling the editors.
void ExamEditorCard::showQuestionTitle(const Question& question)
{
    labelQuestionTitle->setText(messageText(msg::QuestionTitle, {question.body()->pages.count()}));
}

// Difficulty counts from 0 and the stars from 1: difficulty 2 takes the message two rows after
// VeryEasy and shows three stars. The difficulty texts must therefore stay in consecutive rows.
void ExamEditorCard::showDifficulty(Question& question)
{
    const int difficulty = int(question.questionDifficult());
    labelDifficult->setText(messageText(msg::VeryEasy + difficulty));
    if (ratingDifficulty->value() != difficulty + 1) {
        // Without the blocker, setting the stars would call ratingChanged(), which calls this
        // method again.
        const QSignalBlocker blocker(ratingDifficulty);
        ratingDifficulty->setValue(difficulty + 1);
    }
}

void ExamEditorCard::ratingChanged(int value)
{
    if (value <= 0) {
        // No star is one star; the change comes back through this handler.
        ratingDifficulty->setValue(1);
        return;
    }
    // Stars 1 to 5 become difficulties 0 to 4, and a higher rating is held at 4. The label is
    // renewed in the same step, because only the stars have changed so far.
    editParameter([this, value](Question& question) {
        question.setQuestionDifficult(QuestionDifficulty(qBound(0, value - 1, 4)));
        showDifficulty(question);
    });
}

// The common path of the question's parameters. A change is dropped without a message when the
// card is still being filled, no question is focused or the question is not in edit mode.
// Otherwise the setter runs first, so that the repaint and questionParamsEdited() see the new
// value.
void ExamEditorCard::editParameter(const std::function<void(Question&)>& apply)
{
    runGuarded([this, &apply] {
        Question* question = focusedQuestion();
        if (!m_questionFilled || !question || !question->editMode())
            return;
        apply(*question);
        if (mainSurface) {
            // The change may have been the ready switch, so the paint type is worked out again
            // after it: a ready question is painted in edit mode, another in view mode.
            mainSurface->setPaintType(question->ready() ? SurfacePaintType::AnswerEditMode
                                                        : SurfacePaintType::AnswerViewMode);
            mainSurface->update();
        }
        questionParamsEdited(*question);
    });
}

// --- header and footer cards ------------------------------------------------

int ExamEditorCard::editorPointSize(float fontSize)
{
    // Three quarters of the item's font size, rounded to a whole number: 16 gives 12. Halves go to
    // the even neighbour, so 14 (10.5) gives 10 and 18 (13.5) gives 14. A very small size can give
    // 0, which is why callers apply a minimum of 1.
    return int(std::nearbyint(fontSize * 0.75f));
}

// Also tests that the row has a question. A non-null result therefore allows colonEdited() to
// dereference questionOfFocusedRow() without a test.
HeaderFooter* ExamEditorCard::focusedColon() const
{
    return questionOfFocusedRow() ? structureModel->colon(focusedNode()) : nullptr;
}

// Judged by the card on view, not by the focused row; null while a question, page or file card is
// shown.
ColonCard* ExamEditorCard::shownColonCard()
{
    QWidget* shown = cardPanel->currentWidget();
    return shown == header.card ? &header : shown == footer.card ? &footer : nullptr;
}

// Fills one of the two cards from the model. Text, font and size are set with signals blocked, so
// that showing an item does not count as editing it.
void ExamEditorCard::showColonCard(HeaderFooter& colon, Question& question)
{
    ColonCard& card = colon.colonType() == HeaderFooterKind::Header ? header : footer;
    DrawingSurface* surface =
        colon.colonType() == HeaderFooterKind::Header ? headerSurface.data() : footerSurface.data();
    TextItem& item = *colon.textItem();
    // Computed anew at each showing from the card's present height, so the preview takes half of
    // it.
    card.panelTop->setFixedHeight(card.card->height() / 2);
    embed(surface, card.panelTopView, SurfacePaintType::TextItem, PaintObject(&item), TextCursor);
    {
        // setPlainText() emits textChanged, which would lead to colonTextChanged() while the card
        // is only half filled.
        const QSignalBlocker blocker(card.richEdit);
        QFont font = card.richEdit->font();
        font.setPointSize(qMax(1, editorPointSize(item.font().size)));
        card.richEdit->setFont(font);
        card.richEdit->setPlainText(item.text());
    }
    const int horizontal = int(item.horzAlign());
    const int vertical = int(item.vertAlign());
    // Horizontal 0 centre, 1 left, 2 right; vertical 0 centre, 1 top, 2 bottom.
    const std::array<bool, ColonCard::AlignCount> aligned{horizontal == 1, horizontal == 0,
                                                          horizontal == 2, vertical == 1,
                                                          vertical == 0,   vertical == 2};
    for (int i = 0; i < ColonCard::AlignCount; ++i)
        card.alignButtons[i]->setChecked(aligned[i]);
    card.colorPicker->setForeColor(item.fontColor());
    // The picker keeps these two pointers, and colorSelected() writes through them. They have to
    // be renewed with every item shown, or a colour would go to the item shown before.
    card.colorPicker->data = &item;
    card.colorPicker->document = &question;
    showColonStyle(card, item);
    {
        const QSignalBlocker names(card.fontName);
        // The box holds whole numbers: a stored size of 10.4 shows as 10. Blocking the signal
        // keeps the stored size from being overwritten by the rounded one.
        const QSignalBlocker sizes(card.fontSize);
        card.fontName->setCurrentFont(previewFont(item.font()));
        card.fontSize->setValue(int(std::nearbyint(item.font().size)));
    }
    treeStructure->setFocus();
    // colonTextChanged() ignores the text edit until the root is in edit mode.
    if (ExamContainer* root = editedRoot())
        root->setEditMode(true);
}

// Sets the buttons from the item, so their pressed state follows the model and not the last click.
void ExamEditorCard::showColonStyle(ColonCard& card, const TextItem& item)
{
    for (int i = 0; i < ColonCard::StyleCount; ++i)
        card.styleButtons[i]->setChecked(hasStyle(item.font(), i));
    const QSignalBlocker blocker(card.fontName);
    // This is the font the box itself is drawn in, not its selected entry: the family name appears
    // in the item's own style.
    card.fontName->setFont(previewFont(item.font()));
}

// Each of the three surfaces may be absent, so each is tested.
void ExamEditorCard::repaintSurfaces()
{
    for (DrawingSurface* surface : {mainSurface.data(), headerSurface.data(), footerSurface.data()})
        if (surface)
            surface->update();
}

// May be called only after focusedColon() has returned an object; that guarantees the question
// dereferenced here.
void ExamEditorCard::colonEdited()
{
    questionContentEdited(*questionOfFocusedRow());
}

// The text is compared before it is stored, because textChanged can also be emitted when only the
// formatting changes. Such a signal repaints the surfaces but does not count as an edit.
void ExamEditorCard::colonTextChanged(ColonCard& card)
{
    HeaderFooter* colon = focusedColon();
    const ExamContainer* root = editedRoot();
    if (!colon || !root || !root->editMode())
        return;
    // Every keystroke that changes the text is kept at once.
    const QString text = card.richEdit->toPlainText();
    if (text != colon->textItem()->text()) {
        colon->textItem()->setText(text);
        colonEdited();
    }
    repaintSurfaces();
}

void ExamEditorCard::colonFontChosen(ColonCard& card)
{
    HeaderFooter* colon = focusedColon();
    if (!colon || !editedRoot())
        return;
    const QString family = card.fontName->currentFont().family();
    // A reference into the item, so the assignment below changes the model directly. The
    // comparison has to be made before it: with "arial" stored and "Arial" chosen, the spelling is
    // replaced but no edit is reported.
    Font& font = colon->textItem()->font();
    // The box's spelling is taken; only another family is a change.
    const bool changed = family.compare(font.family, Qt::CaseInsensitive) != 0;
    font.family = family;
    if (changed)
        colonEdited();
    repaintSurfaces();
}

void ExamEditorCard::colonFontSizeChanged(ColonCard& card)
{
    HeaderFooter* colon = focusedColon();
    if (!colon || !editedRoot())
        return;
    const float size = float(card.fontSize->value());
    Font& font = colon->textItem()->font();
    // The text edit on view follows the new size at once, scaled like in showColonCard(). Its
    // signals are blocked because a new font must not be taken for new text.
    if (ColonCard* shown = shownColonCard()) {
        const QSignalBlocker blocker(shown->richEdit);
        QFont editorFont = shown->richEdit->font();
        editorFont.setPointSize(qMax(1, editorPointSize(size)));
        shown->richEdit->setFont(editorFont);
    }
    // An exact comparison is enough: the box delivers whole numbers up to 400, which a float holds
    // exactly.
    if (size != font.size) {
        font.size = size;
        colonEdited();
    }
    repaintSurfaces();
}

// Does not ask for the focused row, unlike the other handlers: item and question come from the
// picker, so the colour goes to the item it was filled for. Choosing the colour the item already
// has is not an edit.
void ExamEditorCard::colorSelected(ColorPicker& picker)
{
    // The swatch keeps the item and question it was filled with.
    if (picker.data && picker.document && editedRoot() &&
        picker.foreColor() != picker.data->fontColor()) {
        picker.data->setFontColor(picker.foreColor());
        questionContentEdited(*picker.document);
    }
    repaintSurfaces();
}

// The value is also used as an array index, so it must be 0, 1 or 2. Without a focused header or
// footer, or with another card on view, only the surfaces are repainted.
void ExamEditorCard::alignColonText(bool horizontal, int value)
{
    HeaderFooter* colon = focusedColon();
    ColonCard* card = shownColonCard();
    if (colon && card && editedRoot()) {
        // One button of each direction stays pressed.
        const int first = horizontal ? ColonCard::AlignLeft : ColonCard::AlignTop;
        // Maps the value to its button, where the centre has value 0 but stands in the middle: 0
        // gives first + 1, 1 gives first and 2 gives first + 2. This relies on each direction's
        // three buttons being consecutive.
        const std::array<int, 3> buttonOfValue{first + 1, first, first + 2};
        // The buttons are checkable, so a click on the pressed one would release it. Setting all
        // three of the direction presses it again.
        for (int i = first; i < first + 3; ++i)
            card->alignButtons[i]->setChecked(i == buttonOfValue[value]);
        TextItem& item = *colon->textItem();
        const TextAlign align = TextAlign(value);
        // Pressing the button of the present alignment leaves the item unchanged and reports no
        // edit.
        if ((horizontal ? item.horzAlign() : item.vertAlign()) != align) {
            if (horizontal)
                item.setHorzAlign(align);
            else
                item.setVertAlign(align);
            colonEdited();
        }
    }
    repaintSurfaces();
}

void ExamEditorCard::toggleColonFontStyle(int style)
{
    HeaderFooter* colon = focusedColon();
    ColonCard* card = shownColonCard();
    if (colon && card && editedRoot()) {
        // The model is switched first and the buttons are then set from it, so the clicked button
        // ends up showing the item's style even if its own state had differed.
        switchStyle(colon->textItem()->font(), style);
        showColonStyle(*card, *colon->textItem());
        // Every switch changes the style.
        colonEdited();
    }
    repaintSurfaces();
}
