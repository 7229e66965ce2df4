// The designer's cards and their editors: the project card (name,
// numbering, exam properties), the subject card (name, mixing), the question
// card (type, grid, scoring, difficulty, readiness) and the header and
// footer cards (text, font, size, colour, alignment, style).
#include "DesignerCard.h"

#include "ColorPicker.h"
#include "DrawingSurface.h"
#include "ExamPropertyDialog.h"
#include "ExamTreeModel.h"
#include "GuardedCall.h"
#include "ItemPanels.h"
#include "MessageTable.h"
#include "NameEdit.h"
#include "Prompts.h"
#include "RatingControl.h"
#include "TessarinUtils.h"
#include "ToggleSwitch.h"
#include "TranslateWindow.h"
#include "TrimBlanks.h"

#include "ExamTree.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int CaptionMargin = 400;
// The default cursor of the embedded surfaces: 6 on the answer grid, 0 on
// header and footer previews.
constexpr int GridCursor = 6;
constexpr int TextCursor = 0;

// The stack becomes the card's parent, so the card is freed with it. The object name lets a card
// or its style be found by name, and cards take their position in the stack in the order of the
// build calls.
QWidget* newCard(QStackedWidget* panel, const QString& objectName)
{
    auto* card = new QWidget(panel);
    card->setObjectName(objectName);
    panel->addWidget(card);
    return card;
}

// Made without a parent: the button gets one when the layout that holds it is installed on a card.
// A button that is not put into a layout would stay a separate, unowned widget.
QPushButton* newButton(const QString& objectName)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    return button;
}

ToggleSwitch* newSwitch(const QString& objectName)
{
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(objectName);
    return toggle;
}

// For fills only. A state set from code does not pass through the click handlers, which are the
// ones that call showStateColor after a click, so the colour is brought in line with the state
// here.
void setSwitch(ToggleSwitch* toggle, bool on)
{
    const QSignalBlocker blocker(toggle);
    toggle->setChecked(on);
    toggle->showStateColor();
}

// Draws one character centred on an 18 by 18 picture, to serve as the icon of a style button. Only
// bold and italic change the glyph; the letters for underline and strike-out are drawn plain.
QIcon letter(const QString& text, bool bold = false, bool italic = false)
{
    QPixmap pixmap(18, 18);
    // A new pixmap holds undefined pixels, so it has to be filled before the text is painted on
    // it.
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
    // Style is an index into ColonCard::Style. Strike-out is the default branch, so a value
    // outside the enum would also read the strike-out flag.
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

// Flips one style in place and leaves the other three alone. Going off always ends at Regular: a
// Bold font becomes Regular, while any other weight counts as not bold and becomes Bold.
void switchStyle(Font& font, int style)
{
    // The new state is worked out before anything is written, and through hasStyle, so that
    // reading and switching agree on what counts as on. A style added to one switch has to be
    // added to the other.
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

// Carries over the family and the four styles but not the size. An item of size 200 therefore does
// not blow up the font box that is drawn with this font.
QFont previewFont(const Font& font)
{
    QFont preview(font.family);
    preview.setBold(font.weight == FontWeight::Bold);
    preview.setItalic(font.slant == FontSlant::Italic);
    preview.setUnderline(font.underline);
    preview.setStrikeOut(font.strikeOut);
    return preview;
}

// Gives a surface its content and places it in a card's panel. The main surface serves more than
// one card, so the paint type and object are set anew with each fill; otherwise it would still
// draw what the last card gave it.
void embed(DrawingSurface* surface, QWidget* panel, SurfacePaintType type, PaintObject object,
           int cursor)
{
    // The surfaces are held by guarded pointers that can be null. The card is then filled without
    // a drawing.
    if (!surface)
        return;
    surface->setPaintType(type);
    surface->setPaintObject(object);
    TessarinUtils::embedSurfaceInPanel(surface, panel, false, cursor, true);
    surface->update();
}

} // namespace

// --- building ---------------------------------------------------------------

void DesignerCard::buildCards()
{
    // The builders have to run first: they create the buttons that get their icons below, and they
    // fill header.card and footer.card, which are then copied into cardHeader and cardFooter.
    // Those two are second names for the same widgets, not further cards.
    buildProjectCard();
    buildSubjectCard();
    buildQuestionCard();
    buildColonCard(header, QStringLiteral("cardHeader"));
    buildColonCard(footer, QStringLiteral("cardFooter"));
    cardHeader = header.card;
    cardFooter = footer.card;

    buildPageCards();

    // The buttons without a caption of the message table show a picture.
    const QIcon deleteIcon = style()->standardIcon(QStyle::SP_TrashIcon);
    for (QPushButton* button : {buttonDeletePredmet, buttonDeleteQuestion, buttonDeletePage,
                                buttonDeleteFile, buttonDeleteImage})
        button->setIcon(deleteIcon);
    buttonGotoSubject->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    buttonAdditionalItemsForDesign->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    buttonExamPropertyAdd->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
}

// Creates the widgets first and lays them out afterwards. The info label and the row with the add
// button do not go into the column; they are handed to initEmptyPanels together with the scroll
// area, and later to initPropertyPanels with the same area.
void DesignerCard::buildProjectCard()
{
    cardProject = newCard(cardPanelProject, QStringLiteral("cardProject"));
    labelExamTitle = new QLabel;
    labelProjectName = new QLabel;
    editExamName = new NameEdit;
    editExamName->setObjectName(QStringLiteral("editExamName"));
    toggleSwitchSubjectInternalNumbering =
        newSwitch(QStringLiteral("toggleSwitchSubjectInternalNumbering"));
    buttonNewPredmet = newButton(QStringLiteral("buttonNewPredmet"));
    buttonBanner = newButton(QStringLiteral("buttonBanner"));

    scrollBoxExamProperties = new QScrollArea;
    scrollBoxExamProperties->setObjectName(QStringLiteral("scrollBoxExamProperties"));
    panelExamPropertiesInfo = new QLabel;
    panelExamPropertiesInfo->setAlignment(Qt::AlignCenter);
    panelExamPropertyAdd = new QWidget;
    buttonExamPropertyAdd = newButton(QStringLiteral("buttonExamPropertyAdd"));
    auto* addRow = new QHBoxLayout(panelExamPropertyAdd);
    addRow->addWidget(buttonExamPropertyAdd);
    addRow->addStretch(1);
    initEmptyPanels(*scrollBoxExamProperties, panelExamPropertiesInfo, panelExamPropertyAdd);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonNewPredmet);
    buttons->addWidget(buttonBanner);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(cardProject);
    column->addWidget(labelExamTitle);
    column->addWidget(labelProjectName);
    column->addWidget(editExamName);
    column->addWidget(toggleSwitchSubjectInternalNumbering);
    column->addLayout(buttons);
    // The stretch of 1 gives the property list the height left over by the fixed rows above it.
    column->addWidget(scrollBoxExamProperties, 1);
}

void DesignerCard::buildSubjectCard()
{
    cardPredmet = newCard(cardPanelProject, QStringLiteral("cardPredmet"));
    labelPredmetTitle = new QLabel;
    labelPredmetName = new QLabel;
    editPredmetName = new NameEdit;
    editPredmetName->setObjectName(QStringLiteral("editPredmetName"));
    toggleSwitchMixable = newSwitch(QStringLiteral("toggleSwitchMixable"));
    buttonNewQuestion = newButton(QStringLiteral("buttonNewQuestion"));
    buttonDeletePredmet = newButton(QStringLiteral("buttonDeletePredmet"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonNewQuestion);
    buttons->addWidget(buttonDeletePredmet);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(cardPredmet);
    column->addWidget(labelPredmetTitle);
    column->addWidget(labelPredmetName);
    column->addWidget(editPredmetName);
    column->addWidget(toggleSwitchMixable);
    column->addLayout(buttons);
    column->addStretch(1);
}

void DesignerCard::buildQuestionCard()
{
    cardQuestion = newCard(cardPanelProject, QStringLiteral("cardQuestion"));
    labelQuestionTitle = new QLabel;
    labelQuestionName = new QLabel;
    editQuestionName = new NameEdit;
    editQuestionName->setObjectName(QStringLiteral("editQuestionName"));
    // Adds two empty items to each box. setEditorCaptions later sets the texts of items 0 and 1 in
    // place, which has no effect on items that do not exist, so the items must be there before the
    // captions. Their position carries the meaning: item 0 stands for enum value 1 and item 1 for
    // value 2.
    const auto combo = [](QComboBox*& box, const QString& name) {
        box = new QComboBox;
        box->setObjectName(name);
        box->addItems({QString(), QString()});
    };
    combo(comboBoxQuestionType, QStringLiteral("comboBoxQuestionType"));
    combo(comboBoxAnswerType, QStringLiteral("comboBoxAnswerType"));
    combo(comboBoxDescriptionForm, QStringLiteral("comboBoxDescriptionForm"));
    editNumberOfVariants = new QSpinBox;
    // The spin box clamps what it is given: a value of 12 would show as 11. The limits also keep
    // the later conversion to quint8 in parameterChanged free of overflow, as they do for the
    // blocks below.
    editNumberOfVariants->setRange(2, 11);
    editNumberOfBlocks = new QSpinBox;
    editNumberOfBlocks->setRange(1, 9);
    editNumerator = new QDoubleSpinBox;
    // The box works with two decimals, the Qt default, so 0.333 is shown and read back as 0.33.
    // The same holds for the denominator and the coefficient.
    editNumerator->setRange(0, 1000);
    editDenominator = new QDoubleSpinBox;
    editDenominator->setRange(0, 1000);
    editWrongRightLeadCoef = new QDoubleSpinBox;
    editWrongRightLeadCoef->setRange(1, 10);
    toggleSwitchWrongRightLead = newSwitch(QStringLiteral("toggleSwitchWrongRightLead"));
    toggleSwitchAnswer = newSwitch(QStringLiteral("toggleSwitchAnswer"));
    toggleSwitchMoveable = newSwitch(QStringLiteral("toggleSwitchMoveable"));
    ratingDifficulty = new RatingControl;
    labelDifficult = new QLabel;
    panelAnswer = new QWidget;
    panelAnswer->setObjectName(QStringLiteral("panelAnswer"));
    // Keeps room for the answer grid: the main surface is embedded in this panel when a question
    // is shown, and the form above would otherwise be free to squeeze it.
    panelAnswer->setMinimumHeight(160);
    buttonAddPage = newButton(QStringLiteral("buttonAddPage"));
    buttonAdditionalItemsForDesign = newButton(QStringLiteral("buttonAdditionalItemsForDesign"));
    buttonDeleteQuestion = newButton(QStringLiteral("buttonDeleteQuestion"));
    buttonGotoSubject = newButton(QStringLiteral("buttonGotoSubject"));

    auto* form = new QFormLayout;
    form->addRow(labelQuestionName, editQuestionName);
    // The label is created, stored in its member and put into the row in one expression. The
    // member has to be set here because setEditorCaptions writes the text through it.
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
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button :
         {buttonAddPage, buttonAdditionalItemsForDesign, buttonDeleteQuestion, buttonGotoSubject})
        buttons->addWidget(button);
    buttons->addStretch(1);
    auto* column = new QVBoxLayout(cardQuestion);
    column->addWidget(labelQuestionTitle);
    column->addLayout(buttons);
    column->addLayout(form);
    column->addWidget(panelAnswer, 1);
}

// Builds one of two alike cards; the caller passes the header or footer member to fill. Object
// names are derived from the name given: "cardHeader" leads to "cardHeaderView" for the preview
// panel and "cardHeaderText" for the text editor.
void DesignerCard::buildColonCard(ColonCard& colon, const QString& name)
{
    colon.card = newCard(cardPanelProject, name);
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
    // Follows the order of ColonCard::Align: left, horizontal centre, right, top, vertical centre,
    // bottom. The same index selects the button, its icon, the action in connectColonCard and the
    // pressed state in showColonCard, so a change of order has to be made in all of them.
    const std::array<QStyle::StandardPixmap, ColonCard::AlignCount> alignIcons{
        QStyle::SP_ArrowLeft, QStyle::SP_ArrowBack,    QStyle::SP_ArrowRight,
        QStyle::SP_ArrowUp,   QStyle::SP_ArrowForward, QStyle::SP_ArrowDown};
    for (int i = 0; i < ColonCard::AlignCount; ++i) {
        colon.alignButtons[i] = new QToolButton;
        // A checkable button flips its own state when clicked, before the handler runs. The
        // handlers therefore set the pressed states again from the text item.
        colon.alignButtons[i]->setCheckable(true);
        colon.alignButtons[i]->setIcon(style()->standardIcon(alignIcons[i]));
        tools->addWidget(colon.alignButtons[i]);
    }
    // In the order of ColonCard::Style; the index is later passed to toggleColonFontStyle as the
    // style itself.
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

// Ties the editors to the handlers that write into the model. Signals such as textChanged and
// valueChanged also fire when code sets a value, which is why the card fills block them, while
// clicked comes from the user. The editors and structureModel must exist before this runs.
void DesignerCard::connectEditors()
{
    connect(editExamName, &QLineEdit::textChanged, this, [this] { examNameChanged(); });
    connect(editPredmetName, &QLineEdit::textChanged, this, [this] { subjectNameChanged(); });
    // Leaving a name edit, or Enter in it, repaints the tree.
    for (NameEdit* edit : {editExamName, editPredmetName, editQuestionName})
        connect(edit, &QLineEdit::editingFinished, structureModel, &ExamTreeModel::repaint);
    connect(toggleSwitchSubjectInternalNumbering, &ToggleSwitch::clicked, this,
            [this] { numberingClicked(); });
    connect(toggleSwitchMixable, &ToggleSwitch::clicked, this, [this] { mixableClicked(); });
    connect(buttonExamPropertyAdd, &QPushButton::clicked, this,
            [this] { runGuarded([this] { addExamProperty(); }); });

    // The new value carried by the signal is dropped: parameterChanged reads the whole card again,
    // so one handler can serve combo boxes, spin boxes and switches alike.
    for (QComboBox* box : {comboBoxQuestionType, comboBoxAnswerType, comboBoxDescriptionForm})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { parameterChanged(); });
    for (QSpinBox* box : {editNumberOfVariants, editNumberOfBlocks})
        connect(box, &QSpinBox::valueChanged, this, [this] { parameterChanged(); });
    for (QDoubleSpinBox* box : {editNumerator, editDenominator, editWrongRightLeadCoef})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] { parameterChanged(); });
    connect(ratingDifficulty, &RatingControl::valueChanged, this,
            [this](int value) { ratingChanged(value); });
    for (ToggleSwitch* toggle :
         {toggleSwitchAnswer, toggleSwitchWrongRightLead, toggleSwitchMoveable})
        connect(toggle, &ToggleSwitch::clicked, this, [this, toggle] {
            // The colour is updated before the model is touched, because parameterChanged may
            // return early when no question is being edited, and the switch has flipped by then in
            // any case.
            toggle->showStateColor();
            parameterChanged();
        });
    connectColonCard(header);
    connectColonCard(footer);
}

// The handlers keep a reference to the card, so it must live as long as the connections. That
// holds for the members header and footer, but would not for a local ColonCard.
void DesignerCard::connectColonCard(ColonCard& colon)
{
    connect(colon.richEdit, &QPlainTextEdit::textChanged, this,
            [this, &colon] { colonTextChanged(colon); });
    connect(colon.fontName, &QFontComboBox::activated, this,
            [this, &colon] { colonFontChosen(colon); });
    // This signal also fires for values set by code; showColonCard blocks it during the fill. The
    // font box uses activated instead, which reports a choice made by the user.
    connect(colon.fontSize, &QSpinBox::valueChanged, this,
            [this, &colon] { colonFontSizeChanged(colon); });
    connect(colon.colorPicker, &ColorPicker::selected, this,
            [this](ColorPicker* picker) { colorSelected(*picker); });
    // One pair per alignment button: whether it is horizontal, and the TextAlign value, where 0 is
    // centre, 1 left or top and 2 right or bottom. The third button, AlignRight, thus calls
    // alignColonText(true, 2), and the fourth, AlignTop, calls it with false and 1.
    const std::array<std::pair<bool, int>, ColonCard::AlignCount> aligns{
        {{true, 1}, {true, 0}, {true, 2}, {false, 1}, {false, 0}, {false, 2}}};
    for (int i = 0; i < ColonCard::AlignCount; ++i)
        connect(colon.alignButtons[i], &QToolButton::clicked, this,
                [this, align = aligns[i]] { alignColonText(align.first, align.second); });
    for (int i = 0; i < ColonCard::StyleCount; ++i)
        connect(colon.styleButtons[i], &QToolButton::clicked, this,
                [this, i] { toggleColonFontStyle(i); });
}

// Writes texts into widgets that are already built and leaves the choices and values alone, so it
// can be run again to show other captions.
void DesignerCard::setEditorCaptions()
{
    for (QLabel* label : {labelProjectName, labelPredmetName, labelQuestionName})
        label->setText(messageText(msg::NameLabel));
    buttonBanner->setText(messageText(msg::Banner));
    panelExamPropertiesInfo->setText(messageText(msg::AdditionalExamParameters));
    // The first message row is the caption for the off state, the second the one for on.
    const std::pair<ToggleSwitch*, std::pair<int, int>> switches[] = {
        {toggleSwitchAnswer, {msg::AnswerEntryOff, msg::AnswerEntryOn}},
        {toggleSwitchWrongRightLead, {msg::MistakeDoesNotAffect, msg::MistakeReduces}},
        {toggleSwitchMixable, {msg::NonMixable, msg::Mixable}},
        {toggleSwitchMoveable, {msg::Immovable, msg::Moveable}},
        {toggleSwitchSubjectInternalNumbering,
         {msg::GeneralNumbering, msg::SubjectInternalNumbering}},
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
        // Renaming an item is not a choice by the user, so the box keeps quiet while its items get
        // their texts.
        const QSignalBlocker blocker(box);
        box->setItemText(0, messageText(rows.first));
        box->setItemText(1, messageText(rows.second));
    }
}

// --- project card -----------------------------------------------------------

void DesignerCard::showProjectCard()
{
    // Does nothing unless the focused row is the project itself, so a call made while another card
    // is in use does not refill this one or switch the project into edit mode.
    if (!currentProject || focusedNode() != findNodeOfObject(currentProject))
        return;
    const ResultTally tally = currentProject->tally();
    labelExamTitle->setText(
        messageText(msg::ExamProjectTitle, {tally.subjectCount, tally.questionCount}));
    {
        // The project may still be in edit mode from an earlier fill. Without the blocker, setText
        // would then run examNameChanged and mark the project changed just by showing it.
        const QSignalBlocker blocker(editExamName);
        editExamName->setText(currentProject->name());
    }
    setSwitch(toggleSwitchSubjectInternalNumbering, currentProject->subjectInternalNumbering());
    currentProject->setEditMode(true);
}

void DesignerCard::examNameChanged()
{
    if (!currentProject || !currentProject->editMode())
        return;
    // The trimmed name goes into the project, while the field keeps what was typed. Typing
    // "Algebra " stores "Algebra" and leaves the blank in the field, so the user can go on to
    // "Algebra 2".
    currentProject->setName(trimBlanks(editExamName->text()));
    structureModel->repaint();
    currentProject->changed = true;
}

// The setting is stored whether or not the project is in edit mode; edit mode decides only about
// the changed flag.
void DesignerCard::numberingClicked()
{
    toggleSwitchSubjectInternalNumbering->showStateColor();
    if (!currentProject)
        return;
    currentProject->setSubjectInternalNumbering(toggleSwitchSubjectInternalNumbering->isChecked());
    // Set to false for both positions of the switch, not just when internal numbering goes on.
    currentProject->setAutoShowExamResult(false);
    if (currentProject->editMode())
        currentProject->changed = true;
    structureModel->repaint();
}

// Builds one panel set from the project's property list. A panel's tag is the index of its
// property in that list, and the handlers find the property through it, so the panels have to be
// rebuilt after an entry is added or removed.
void DesignerCard::buildExamPropertyPanels()
{
    if (!currentProject)
        return;
    PanelHandlers handlers;
    handlers.edit = [this](ItemPanel& panel) {
        runGuarded([this, &panel] { editExamProperty(panel); });
    };
    handlers.remove = [this](ItemPanel& panel) {
        runGuarded([this, &panel] { deleteExamProperty(panel); });
    };
    // Resizing can come at a time when no project is open, so the project is looked up and tested
    // at the moment of the call instead of being captured.
    handlers.resized = [](ItemPanel& panel) {
        if (currentProject)
            refitPropertyPanelCaption(*currentProject->examProperties(), panel.tag(),
                                      CaptionMargin);
    };
    const QList<QIcon> images{QIcon(), style()->standardIcon(QStyle::SP_TrashIcon),
                              style()->standardIcon(QStyle::SP_FileDialogDetailedView)};
    initPropertyPanels(*currentProject->examProperties(), *scrollBoxExamProperties,
                       panelExamPropertiesInfo, panelExamPropertyAdd, images, handlers);
}

// Serves both adding and editing: a null property means a new one. Returns false on cancel, and
// nothing has then been written to the project. The caller makes sure that a project is open.
bool DesignerCard::runExamPropertyDialog(ExamProperty* property)
{
    ExamPropertyDialog dialog;
    translateWindow(dialog);
    dialog.setExamProperties(currentProject->examProperties());
    dialog.setExamProperty(property);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The entry is created only after the dialog is accepted, so a cancelled one leaves no empty
    // property behind. The list takes ownership, and the pointer it returns lets the lines below
    // treat a new and an existing property the same way.
    if (!property)
        property = currentProject->examProperties()->values.add(
            std::make_unique<ExamProperty>(dialog.propertyName()));
    property->name = dialog.propertyName();
    property->strings = dialog.values();
    // Replaces the panels, including the one whose edit button led here. Callers must not use
    // their ItemPanel reference after this point.
    buildExamPropertyPanels();
    currentProject->changed = true;
    return true;
}

void DesignerCard::addExamProperty()
{
    if (currentProject)
        runExamPropertyDialog(nullptr);
}

// The tag is read before the dialog opens, and the panel is not used again after the rebuild.
void DesignerCard::editExamProperty(ItemPanel& panel)
{
    if (currentProject)
        runExamPropertyDialog(currentProject->examProperties()->values.at(panel.tag()));
}

void DesignerCard::deleteExamProperty(ItemPanel& panel)
{
    // The order of the test matters: without a project the user is not asked at all. Any answer
    // other than yes leaves the list as it is.
    if (!currentProject || prompts().question(messageText(msg::ConfirmDelete),
                                              Prompts::Buttons::YesNo) != Prompts::Answer::Yes)
        return;
    // The panel goes with the rebuild: take its index first.
    const int index = panel.tag();
    // The panels are freed while their properties still exist, then the entry is removed. Removing
    // index 1 of three moves the entry at 2 down to 1, so the rebuild that follows is also what
    // gives the remaining panels matching tags.
    freePropertyPanels(*currentProject->examProperties());
    currentProject->examProperties()->values.remove(index);
    buildExamPropertyPanels();
    currentProject->changed = true;
}

// --- subject card -----------------------------------------------------------

void DesignerCard::showSubjectCard(ExamContainer& subject)
{
    const ResultTally tally = subject.tally();
    labelPredmetTitle->setText(
        messageText(msg::SubjectTitle,
                    {tally.questionCount, TessarinUtils::formatFloatNumber(tally.maxScore)}));
    {
        const QSignalBlocker blocker(editPredmetName);
        editPredmetName->setText(subject.name());
    }
    setSwitch(toggleSwitchMixable, subject.doMix());
    subject.setEditMode(true);
}

void DesignerCard::subjectNameChanged()
{
    ExamNode* subject = structureModel->examNode(focusedNode());
    // Three cases are turned away: no node at the focused row, a node that is not a container, and
    // a subject whose card is not filled yet. The field could otherwise write its text into the
    // wrong row.
    if (!subject || !subject->isContainer() || !subject->editMode())
        return;
    subject->setName(trimBlanks(editPredmetName->text()));
    structureModel->repaint();
    currentProject->changed = true;
}

// Unlike the name, this does not ask for edit mode: the signal comes from a click, not from a
// fill. A focused row that is no container leaves the model untouched, though the colour has
// followed the switch.
void DesignerCard::mixableClicked()
{
    toggleSwitchMixable->showStateColor();
    if (!focusedNode().isValid())
        return;
    ExamNode* node = structureModel->examNode(focusedNode());
    if (ExamContainer* subject = node ? node->asContainer() : nullptr) {
        subject->setDoMix(toggleSwitchMixable->isChecked());
        currentProject->changed = true;
    }
}

// --- question card ----------------------------------------------------------

Question* DesignerCard::focusedQuestion() const
{
    ExamNode* node = structureModel->examNode(focusedNode());
    return node ? node->asQuestion() : nullptr;
}

void DesignerCard::showQuestionCard(Question& question)
{
    labelQuestionTitle->setText(messageText(msg::QuestionTitle, {question.body()->pages.count()}));
    const QList<QObject*> editors{
        editQuestionName,        comboBoxQuestionType, comboBoxAnswerType,
        comboBoxDescriptionForm, editNumberOfVariants, editNumberOfBlocks,
        editNumerator,           editDenominator,      editWrongRightLeadCoef};
    // parameterChanged writes the whole card into the question. If the first setter were allowed
    // to trigger it on a question already in edit mode, the editors not yet filled would overwrite
    // that question with the values of the one shown before.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* editor : editors)
        blockers.push_back(std::make_unique<QSignalBlocker>(editor));
    editQuestionName->setText(question.name());
    // The values start at 1; none selects no item.
    comboBoxQuestionType->setCurrentIndex(int(question.questionType()) - 1);
    comboBoxAnswerType->setCurrentIndex(int(question.answerType()) - 1);
    comboBoxDescriptionForm->setCurrentIndex(int(question.descriptionForm()) - 1);
    editNumberOfVariants->setValue(question.numberOfVariants());
    editNumberOfBlocks->setValue(question.numberOfBlocks());
    editNumerator->setValue(question.numerator());
    editDenominator->setValue(question.denominator());
    editWrongRightLeadCoef->setValue(question.wrongRightLeadCoef());
    // Lifts the blocks together. The switches, and the rating in showDifficulty, are not in the
    // list because their helpers block signals themselves.
    blockers.clear();
    setSwitch(toggleSwitchWrongRightLead, question.wrongRightLead());
    setSwitch(toggleSwitchAnswer, question.ready());
    question.setEditMode(true);
    // A ready question shows its answer grid for editing, any other for viewing only.
    // parameterChanged makes the same choice when the switch is used.
    embed(mainSurface, panelAnswer,
          question.ready() ? SurfacePaintType::AnswerEditMode : SurfacePaintType::AnswerViewMode,
          PaintObject(&question), GridCursor);
    showDifficulty(question);
    setSwitch(toggleSwitchMoveable, question.moveable());
    // Puts the keyboard back on the tree, so the arrow keys go on moving through the rows after
    // the card has been filled.
    treeStructure->setFocus();
}

// Difficulties start at 0, stars at 1, and the messages follow each other from VeryEasy.
// Difficulty 2 therefore shows the text of row VeryEasy + 2 and three stars.
void DesignerCard::showDifficulty(Question& question)
{
    const int difficulty = int(question.questionDifficult());
    labelDifficult->setText(messageText(msg::VeryEasy + difficulty));
    // On the way from parameterChanged the stars usually match already and are left alone. When
    // they differ, the blocker prevents a loop back through ratingChanged into parameterChanged.
    if (ratingDifficulty->value() != difficulty + 1) {
        const QSignalBlocker blocker(ratingDifficulty);
        ratingDifficulty->setValue(difficulty + 1);
    }
}

void DesignerCard::ratingChanged(int value)
{
    if (value <= 0) {
        // No star is one star; the change comes back through this handler.
        ratingDifficulty->setValue(1);
        // Setting one star has already led through this handler to parameterChanged, so going on
        // would store the card a second time.
        return;
    }
    parameterChanged();
}

// Stores the whole card, whichever editor changed. It relies on the card having been filled from
// the focused question, which the test of edit mode stands for.
void DesignerCard::parameterChanged()
{
    Question* question = focusedQuestion();
    if (!question || !question->editMode())
        return;
    // The reverse of the fill: the item index plus 1. A box with nothing selected has index -1 and
    // gives 0, so a type of none survives an edit of some other field.
    question->setQuestionType(QuestionType(comboBoxQuestionType->currentIndex() + 1));
    // Stars 1 to 5 become difficulties 0 to 4: four stars give 3. The bounds keep a rating of 0,
    // which would give -1, inside the enum.
    question->setQuestionDifficult(QuestionDifficulty(qBound(0, ratingDifficulty->value() - 1, 4)));
    showDifficulty(*question);
    question->setAnswerType(AnswerType(comboBoxAnswerType->currentIndex() + 1));
    question->setDescriptionForm(DescriptionForm(comboBoxDescriptionForm->currentIndex() + 1));
    question->setNumberOfVariants(quint8(editNumberOfVariants->value()));
    question->setNumberOfBlocks(quint8(editNumberOfBlocks->value()));
    question->setNumerator(editNumerator->value());
    question->setDenominator(editDenominator->value());
    question->setWrongRightLeadCoef(editWrongRightLeadCoef->value());
    question->setWrongRightLead(toggleSwitchWrongRightLead->isChecked());
    question->setMoveable(toggleSwitchMoveable->isChecked());
    question->setReady(toggleSwitchAnswer->isChecked());
    // A new question starts with the parameters edited last.
    question->getQuestionParams(currentProject->defaultQuestionParams);
    structureModel->repaint();
    currentProject->changed = true;
    // The ready switch decides between editing and viewing the grid, so the paint type is set
    // again here. The paint object is still the question given by the fill and needs no change.
    if (mainSurface) {
        mainSurface->setPaintType(question->ready() ? SurfacePaintType::AnswerEditMode
                                                    : SurfacePaintType::AnswerViewMode);
        mainSurface->update();
    }
}

// --- header and footer cards ------------------------------------------------

int DesignerCard::editorPointSize(float fontSize)
{
    return int(std::nearbyint(fontSize * 0.75f));
}

HeaderFooter* DesignerCard::focusedColon() const
{
    return structureModel->colon(focusedNode());
}

// Goes by the card visible in the stack, not by the focused row, and is null while some other card
// is shown. The alignment and style handlers use it because their connections do not pass a card.
ColonCard* DesignerCard::shownColonCard()
{
    QWidget* shown = cardPanelProject->currentWidget();
    return shown == header.card ? &header : shown == footer.card ? &footer : nullptr;
}

void DesignerCard::showColonCard(HeaderFooter& colon, Question& question)
{
    // The kind selects both the card and its surface; the two choices must agree, or the preview
    // would appear on the surface of the other card.
    ColonCard& card = colon.colonType() == HeaderFooterKind::Header ? header : footer;
    DrawingSurface* surface =
        colon.colonType() == HeaderFooterKind::Header ? headerSurface.data() : footerSurface.data();
    TextItem& item = *colon.textItem();
    // Half of the card's height at the time of the fill: a height of 700 gives 350. It is a fixed
    // height, so it is worked out again with the next fill, not while the window is resized.
    card.panelTop->setFixedHeight(card.card->height() / 2);
    // The surface is given the text item itself, so the edit handlers need only change the item
    // and ask for a repaint to update the preview.
    embed(surface, card.panelTopView, SurfacePaintType::TextItem, PaintObject(&item), TextCursor);
    {
        // Holds back textChanged, so that loading the item's text does not run colonTextChanged as
        // if the user had typed it.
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
    // No blocker is needed here: the buttons are connected through clicked, which setChecked does
    // not emit.
    for (int i = 0; i < ColonCard::AlignCount; ++i)
        card.alignButtons[i]->setChecked(aligned[i]);
    card.colorPicker->setForeColor(item.fontColor());
    // colorSelected colours the item set here and does not look at the focused row. Each fill
    // therefore has to point the picker at the new item, or a colour would go to the one shown
    // before.
    card.colorPicker->data = &item;
    card.colorPicker->document = &question;
    showColonStyle(card, item);
    {
        const QSignalBlocker names(card.fontName);
        const QSignalBlocker sizes(card.fontSize);
        card.fontName->setCurrentFont(previewFont(item.font()));
        // The box holds whole numbers, so a size of 11.6 is shown as 12. Because the signal is
        // blocked, the rounded figure stays in the box and the item keeps 11.6 until the user
        // picks another size.
        card.fontSize->setValue(int(std::nearbyint(item.font().size)));
    }
    treeStructure->setFocus();
    // Edit mode is set on the project here, not on the question, and colonTextChanged tests that
    // same flag.
    currentProject->setEditMode(true);
}

// Presses the style buttons to match the item and draws the font box in the item's own font.
// setFont changes how the box looks; the family chosen in it is set separately by setCurrentFont
// in showColonCard.
void DesignerCard::showColonStyle(ColonCard& card, const TextItem& item)
{
    for (int i = 0; i < ColonCard::StyleCount; ++i)
        card.styleButtons[i]->setChecked(hasStyle(item.font(), i));
    const QSignalBlocker blocker(card.fontName);
    card.fontName->setFont(previewFont(item.font()));
}

// Asks all three surfaces to redraw, whichever of them shows the edited item, and skips those that
// are gone.
void DesignerCard::repaintSurfaces()
{
    for (DrawingSurface* surface : {mainSurface.data(), headerSurface.data(), footerSurface.data()})
        if (surface)
            surface->update();
}

void DesignerCard::colonTextChanged(ColonCard& card)
{
    HeaderFooter* colon = focusedColon();
    if (!colon || !currentProject || !currentProject->editMode())
        return;
    const QString text = card.richEdit->toPlainText();
    // The comparison has to come before the text is stored. A signal without a real difference in
    // the text then does not mark the project changed.
    if (text != colon->textItem()->text())
        currentProject->changed = true;
    colon->textItem()->setText(text);
    repaintSurfaces();
}

void DesignerCard::colonFontChosen(ColonCard& card)
{
    HeaderFooter* colon = focusedColon();
    if (!colon || !currentProject)
        return;
    const QString family = card.fontName->currentFont().family();
    Font& font = colon->textItem()->font();
    // A family that differs only in case, such as "arial" and "Arial", does not count as a change,
    // though the spelling from the box is stored. The font is a reference into the item, so the
    // assignment below takes effect at once.
    if (family.compare(font.family, Qt::CaseInsensitive) != 0)
        currentProject->changed = true;
    font.family = family;
    repaintSurfaces();
}

void DesignerCard::colonFontSizeChanged(ColonCard& card)
{
    HeaderFooter* colon = focusedColon();
    if (!colon || !currentProject)
        return;
    const float size = float(card.fontSize->value());
    Font& font = colon->textItem()->font();
    // The box yields whole numbers, which a float holds exactly in this range, so the direct
    // comparison is reliable for a size that was set here.
    if (size != font.size)
        currentProject->changed = true;
    font.size = size;
    if (ColonCard* shown = shownColonCard()) {
        // The editor's font follows the new size by the same conversion as in the fill. Its
        // signals are blocked so that the new look is not taken for a text edit.
        const QSignalBlocker blocker(shown->richEdit);
        QFont editorFont = shown->richEdit->font();
        editorFont.setPointSize(qMax(1, editorPointSize(size)));
        shown->richEdit->setFont(editorFont);
    }
    repaintSurfaces();
}

void DesignerCard::colorSelected(ColorPicker& picker)
{
    // Without an item, in database mode or without an open project, no colour is written, yet the
    // surfaces are still repainted.
    if (picker.data && !picker.databaseMode && currentProject) {
        if (picker.foreColor() != picker.data->fontColor())
            currentProject->changed = true;
        picker.data->setFontColor(picker.foreColor());
    }
    repaintSurfaces();
}

void DesignerCard::alignColonText(bool horizontal, int value)
{
    HeaderFooter* colon = focusedColon();
    ColonCard* card = shownColonCard();
    if (colon && card && currentProject) {
        TextItem& item = *colon->textItem();
        const TextAlign align = TextAlign(value);
        // Compares with the alignment of the chosen direction before it is overwritten, so
        // pressing the button already in force does not mark the project changed.
        if ((horizontal ? item.horzAlign() : item.vertAlign()) != align)
            currentProject->changed = true;
        if (horizontal)
            item.setHorzAlign(align);
        else
            item.setVertAlign(align);
        // One button of each direction stays pressed.
        const int first = horizontal ? ColonCard::AlignLeft : ColonCard::AlignTop;
        // Turns an alignment value into its button: 0 is the middle one of the three, 1 the first,
        // 2 the last. For vertical, first is 3, so value 2 leads to button 5, AlignBottom, and
        // value 0 to 4. A click on the pressed button has just released it, and the loop presses
        // it again.
        const std::array<int, 3> buttonOfValue{first + 1, first, first + 2};
        for (int i = first; i < first + 3; ++i)
            card->alignButtons[i]->setChecked(i == buttonOfValue[value]);
    }
    repaintSurfaces();
}

void DesignerCard::toggleColonFontStyle(int style)
{
    HeaderFooter* colon = focusedColon();
    ColonCard* card = shownColonCard();
    if (colon && card && currentProject) {
        switchStyle(colon->textItem()->font(), style);
        // Every switch changes the style.
        currentProject->changed = true;
        // The buttons are set from the item after the switch. What they show comes from the stored
        // font, not from the flip that the click itself caused.
        showColonStyle(*card, *colon->textItem());
    }
    repaintSurfaces();
}
