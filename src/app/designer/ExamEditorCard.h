#pragma once

#include "ScreenCapture.h"
#include "widgets/ModeCard.h"

#include <QModelIndex>
#include <QPointer>

#include <array>
#include <functional>
#include <optional>

class ColorPicker;
class CountEdit;
class DrawingSurface;
class ExactNumberEdit;
class ExamContainer;
class ExamTreeModel;
class HeaderFooter;
class NameEdit;
class Page;
class Question;
class QComboBox;
class QFontComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeView;
class RatingControl;
class TextItem;
class ToggleSwitch;
struct ShiftState;

// The editors of a header or a footer card.
struct ColonCard
{
    enum Align
    {
        AlignLeft,
        AlignHorizontalCenter,
        AlignRight,
        AlignTop,
        AlignVerticalCenter,
        AlignBottom,
        AlignCount
    };
    enum Style
    {
        Bold,
        Italic,
        Underline,
        StrikeOut,
        StyleCount
    };

    QWidget* card = nullptr;
    QWidget* panelTop = nullptr;
    QWidget* panelTopView = nullptr;
    QLabel* labelView = nullptr;
    QLabel* panelBottomInfo = nullptr;
    QPlainTextEdit* richEdit = nullptr;
    QFontComboBox* fontName = nullptr;
    QSpinBox* fontSize = nullptr;
    ColorPicker* colorPicker = nullptr;
    std::array<QToolButton*, AlignCount> alignButtons{};
    std::array<QToolButton*, StyleCount> styleButtons{};
};

// An exam structure as a tree beside a card panel, with the editors that the
// designer and the question-base mode share: the question card (type, grid,
// scoring, difficulty, readiness), the header and footer cards (text, font,
// size, colour, alignment, style) and the page and file cards (picture edits
// with their undo history, a file from a dialog). An editor writes into the
// model at once; what must follow the change is the mode's (hooks below):
// the designer marks its project changed, the question-base mode writes the
// question's records into the base. Filling a card never counts as an edit.
// Rows refer to the model's objects without owning them.
class ExamEditorCard : public ModeCard
{
    Q_OBJECT
public:
    explicit ExamEditorCard(QWidget* parent = nullptr);
    ~ExamEditorCard() override;

    // The row of a model object; invalid when the tree does not show it.
    QModelIndex findNodeOfObject(const void* object) const;
    QModelIndex focusedNode() const;
    void focusNode(const QModelIndex& index);

    // Card fills.
    void showQuestionCard(Question& question);
    void showColonCard(HeaderFooter& colon, Question& question);
    void showDifficulty(Question& question);
    // The question card's title with the question's number of pages.
    void showQuestionTitle(const Question& question);
    void showPageCard(Page& page);

    // The rich edit's points for a text item's font size, and back: one
    // conversion used both ways.
    static int editorPointSize(float fontSize);

    // New pages of the focused question, placed after its last page or its
    // header.
    void newPage();
    void newFilePage();
    void goToParent();
    // Deletes the focused row's object after the question of its kind, as
    // the Delete button of the card shown does.
    virtual void deleteFocused() = 0;

    // Page editing. The main surface reports its keys and the end of a
    // selection's move to the card of the mode shown (connectSurface).
    static void connectSurface(DrawingSurface& surface,
                               std::function<ExamEditorCard*()> cardOfMode);
    void takeSnapshot();
    void updateUndoButtons();
    void copyImage();
    void cutImage();
    void deleteImage();
    void pasteImage();
    void undo();
    void redo();
    void dispatchPageKey(int& key, QChar& keyChar, ShiftState shift);
    void pasteMovedSelection();
    void loadFile();
    // Puts the clipboard's picture into the focused image page; a snapshot
    // is taken in any case.
    void captureIntoPage();
    // Starts a screen capture; its end puts a selected picture into the
    // focused image page. One capture runs at a time.
    void captureScreen();
    ScreenCapture* screenCutter() const { return m_screenCutter; }

    // Lets go of the content the cards show (the surfaces embedded here and
    // the colour swatches): call before that content is freed or replaced.
    void forgetShownContent();

    QTreeView* treeStructure = nullptr;
    ExamTreeModel* structureModel = nullptr;
    QStackedWidget* cardPanel = nullptr;
    QWidget* cardQuestion = nullptr;
    QWidget* cardHeader = nullptr;
    QWidget* cardFooter = nullptr;
    QWidget* cardPage = nullptr;
    QWidget* cardFile = nullptr;

    // Question card.
    QLabel* labelQuestionTitle = nullptr;
    QLabel* labelQuestionName = nullptr;
    NameEdit* editQuestionName = nullptr;
    QLabel* labelQuestionType = nullptr;
    QComboBox* comboBoxQuestionType = nullptr;
    QLabel* labelAnswerType = nullptr;
    QComboBox* comboBoxAnswerType = nullptr;
    QLabel* labelDescriptionForm = nullptr;
    QComboBox* comboBoxDescriptionForm = nullptr;
    QLabel* labelNumberOfVariants = nullptr;
    CountEdit* editNumberOfVariants = nullptr;
    QLabel* labelNumberOfBlocks = nullptr;
    CountEdit* editNumberOfBlocks = nullptr;
    QLabel* labelNumerator = nullptr;
    ExactNumberEdit* editNumerator = nullptr;
    QLabel* labelDenominator = nullptr;
    ExactNumberEdit* editDenominator = nullptr;
    QLabel* labelWrongRightLeadCoef = nullptr;
    CountEdit* editWrongRightLeadCoef = nullptr;
    ToggleSwitch* toggleSwitchWrongRightLead = nullptr;
    ToggleSwitch* toggleSwitchAnswer = nullptr;
    ToggleSwitch* toggleSwitchMoveable = nullptr;
    RatingControl* ratingDifficulty = nullptr;
    QLabel* labelDifficult = nullptr;
    QWidget* panelAnswer = nullptr;
    QPushButton* buttonAddPage = nullptr;
    QPushButton* buttonAdditionalItems = nullptr;
    QPushButton* buttonDeleteQuestion = nullptr;
    QPushButton* buttonGotoParent = nullptr;
    // Header and footer cards.
    ColonCard header;
    ColonCard footer;
    // Page and file cards.
    QWidget* panelPageView = nullptr;
    QWidget* panelFile = nullptr;
    QPushButton* buttonUndo = nullptr;
    QPushButton* buttonRedo = nullptr;
    QPushButton* buttonCopyImage = nullptr;
    QPushButton* buttonCut = nullptr;
    QPushButton* buttonDeleteImage = nullptr;
    QPushButton* buttonPasteImage = nullptr;
    QPushButton* buttonScreenCutter = nullptr;
    QPushButton* buttonDeletePage = nullptr;
    QPushButton* buttonLoadFile = nullptr;
    QPushButton* buttonDeleteFile = nullptr;

protected:
    // Builds the shared cards into the card panel; their object names start
    // with cardPrefix ("card" or "cardDB").
    void buildEditorCards(const QString& cardPrefix);
    void setEditorCaptions();
    // The tool tips of the buttons that show only a picture.
    void setEditorToolTips();
    // The buttons of the question card's tool row; a mode may add its own.
    QHBoxLayout* questionButtons = nullptr;

    // What follows an edit, by mode. The root whose edit mode enables the
    // header and footer text editors.
    virtual ExamContainer* editedRoot() const = 0;
    // A parameter of the question was changed (after the new parameters
    // became the defaults of the next new question, which is the mode's).
    virtual void questionParamsEdited(Question& question) = 0;
    // The question's header, body or footer was changed.
    virtual void questionContentEdited(Question& question) = 0;
    // A screen capture ended and its cover was closed.
    virtual void screenCaptureClosed() {}

    // Focus moves: the edit mode of the row left is cleared; the rows of
    // headers, footers and pages show their card (true when the row is one).
    virtual void focusChanging(const QModelIndex& previous, const QModelIndex& current);
    virtual void focusChanged(const QModelIndex& current) = 0;
    bool showContentCard(const QModelIndex& current);
    // Whether the question card's editors, its answer grid and its new-page
    // buttons take input; a question whose content could not be read is
    // shown without them.
    void setQuestionEditable(bool editable);
    Question* focusedQuestion() const;
    // The question whose header, footer or page the focused row is.
    Question* questionOfFocusedRow() const;

private:
    void buildQuestionCard(const QString& name);
    void buildColonCard(ColonCard& colon, const QString& name);
    void buildPageCards(const QString& pageName, const QString& fileName);
    void connectEditors();
    void connectColonCard(ColonCard& colon);
    // Applies one edited parameter to the focused question; the others keep
    // what they hold, also where an editor cannot show it.
    void editParameter(const std::function<void(Question&)>& apply);
    void ratingChanged(int value);
    // The focused row's header or footer, and the card of the kind shown.
    HeaderFooter* focusedColon() const;
    ColonCard* shownColonCard();
    void colonTextChanged(ColonCard& colon);
    void colonFontChosen(ColonCard& colon);
    void colonFontSizeChanged(ColonCard& colon);
    void colorSelected(ColorPicker& picker);
    void alignColonText(bool horizontal, int value);
    void toggleColonFontStyle(int style);
    void showColonStyle(ColonCard& colon, const TextItem& item);
    void colonEdited();
    void repaintSurfaces();
    void addPage(bool filePage);
    // The focused row's page when it is a single-image page, else null.
    Page* focusedImagePage() const;
    // The focused image page while the main surface shows its picture, else
    // null. The designer and the question-base mode share the surface and the
    // undo history, and the mode that shows a page takes both: until this
    // card shows its page again, its image edits would reach the other
    // mode's picture and its undo would put the other page's snapshots here.
    Page* shownImagePage() const;
    // Ends an image edit: a snapshot, and the question's content changed.
    void saveImageEdit();
    void restoreSnapshot(const std::optional<QByteArray>& snapshot);
    void captureFinished(ScreenCapture& capture);

    QPointer<ScreenCapture> m_screenCutter;
    // False while the question card is being filled: its editors' handlers
    // then change nothing.
    bool m_questionFilled = true;
};
