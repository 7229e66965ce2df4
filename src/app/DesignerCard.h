#pragma once

#include "ModeCard.h"
#include "ScreenCapture.h"

#include <QModelIndex>
#include <QPointer>

#include <array>
#include <optional>

class ColorPicker;
class DrawingSurface;
class Page;
struct ShiftState;
class ExamContainer;
class ExamNode;
class ExamTreeModel;
class HeaderFooter;
class ItemPanel;
class NameEdit;
class Question;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class ExamProperty;
class QToolButton;
class QTreeView;
class RatingControl;
class TextItem;
class ToggleSwitch;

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

// The designer mode: the open project as a tree beside a card panel that
// shows the editor of the focused row. Editors write into the model at once
// while the shown object is in edit mode (set at the end of each card's
// fill, cleared when the focus moves on); filling a card never counts as an
// edit. Structure edits (new subject,
// question, page and file page, delete, go to the subject) act on the
// focused row; each edit marks the project changed. Rows refer to the
// project's objects without owning them: every removal takes the row away
// before the object is freed, and the tree is emptied before the project is
// replaced or freed.
class DesignerCard : public ModeCard
{
    Q_OBJECT
public:
    explicit DesignerCard(QWidget* parent = nullptr);
    ~DesignerCard() override;

    // Rebuilds the tree from the open project and focuses its root.
    void showProjectTree();
    // Removes every row; call before the project is freed or replaced.
    void emptyTree();
    // The row of a model object; invalid when the tree does not show it.
    QModelIndex findNodeOfObject(const void* object) const;
    QModelIndex focusedNode() const;
    void focusNode(const QModelIndex& index);

    // Structure edits.
    void newSubject();
    void newQuestion();
    void newPage();
    void newFilePage();
    void deleteFocused();
    void goToSubject();

    // The project's image list: 0 root, 1 subject, 2 question, 3 header,
    // 4 page, 5 footer.
    static const QList<QIcon>& projectImages();

    // Card fills (DesignerEditors).
    void showProjectCard();
    void showSubjectCard(ExamContainer& subject);
    void showQuestionCard(Question& question);
    void showColonCard(HeaderFooter& colon, Question& question);
    void showDifficulty(Question& question);
    void buildExamPropertyPanels();

    // The rich edit's points for a text item's font size, and back: one
    // conversion used both ways.
    static int editorPointSize(float fontSize);

    // Page editing (DesignerPages). The main surface reports its keys and
    // the end of a selection's move here.
    void connectSurface(DrawingSurface& surface);
    void showPageCard(Page& page);
    void takeProjectSnapshot();
    void updateUndoButtons();
    void copyImage();
    void cutImage();
    void deleteImage();
    void pasteImage();
    void undo();
    void redo();
    void dispatchDesignerKey(int& key, QChar& keyChar, ShiftState shift);
    void pasteMovedSelection();
    void loadFile();
    // Puts the clipboard's picture into the focused image page; a snapshot
    // is taken in any case.
    void captureIntoProjectPage();
    // Starts a screen capture; its end puts a selected picture into the
    // focused image page. One capture runs at a time.
    void captureScreen();
    ScreenCapture* screenCutter() const { return m_screenCutter; }

    void setCaptions() override;

    QTreeView* treeStructure = nullptr;
    ExamTreeModel* structureModel = nullptr;
    QStackedWidget* cardPanelProject = nullptr;
    QWidget* cardProject = nullptr;
    QWidget* cardPredmet = nullptr;
    QWidget* cardQuestion = nullptr;
    QWidget* cardHeader = nullptr;
    QWidget* cardFooter = nullptr;
    QWidget* cardPage = nullptr;
    QWidget* cardFile = nullptr;

    // Project card.
    QLabel* labelExamTitle = nullptr;
    QLabel* labelProjectName = nullptr;
    NameEdit* editExamName = nullptr;
    ToggleSwitch* toggleSwitchSubjectInternalNumbering = nullptr;
    QPushButton* buttonBanner = nullptr;
    QScrollArea* scrollBoxExamProperties = nullptr;
    QLabel* panelExamPropertiesInfo = nullptr;
    QWidget* panelExamPropertyAdd = nullptr;
    QPushButton* buttonExamPropertyAdd = nullptr;
    // Subject card.
    QLabel* labelPredmetTitle = nullptr;
    QLabel* labelPredmetName = nullptr;
    NameEdit* editPredmetName = nullptr;
    ToggleSwitch* toggleSwitchMixable = nullptr;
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
    QSpinBox* editNumberOfVariants = nullptr;
    QLabel* labelNumberOfBlocks = nullptr;
    QSpinBox* editNumberOfBlocks = nullptr;
    QLabel* labelNumerator = nullptr;
    QDoubleSpinBox* editNumerator = nullptr;
    QLabel* labelDenominator = nullptr;
    QDoubleSpinBox* editDenominator = nullptr;
    QLabel* labelWrongRightLeadCoef = nullptr;
    QDoubleSpinBox* editWrongRightLeadCoef = nullptr;
    ToggleSwitch* toggleSwitchWrongRightLead = nullptr;
    ToggleSwitch* toggleSwitchAnswer = nullptr;
    ToggleSwitch* toggleSwitchMoveable = nullptr;
    RatingControl* ratingDifficulty = nullptr;
    QLabel* labelDifficult = nullptr;
    QWidget* panelAnswer = nullptr;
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
    QPushButton* buttonLoadFile = nullptr;

    QPushButton* buttonNewPredmet = nullptr;
    QPushButton* buttonDeletePredmet = nullptr;
    QPushButton* buttonNewQuestion = nullptr;
    QPushButton* buttonDeleteQuestion = nullptr;
    QPushButton* buttonGotoSubject = nullptr;
    QPushButton* buttonAddPage = nullptr;
    QPushButton* buttonAdditionalItemsForDesign = nullptr;
    QPushButton* buttonDeletePage = nullptr;
    QPushButton* buttonDeleteFile = nullptr;

private:
    void buildComponents();
    void buildCards();
    // DesignerEditors.
    void buildProjectCard();
    void buildSubjectCard();
    void buildQuestionCard();
    void buildColonCard(ColonCard& colon, const QString& name);
    void buildPageCards();
    // The focused row's page when it is a single-image page, else null.
    Page* focusedImagePage() const;
    // Whether the main surface shows a picture of a single-image page.
    bool surfaceShowsImage() const;
    // Ends an image edit: a snapshot, and the project changed.
    void saveImageEdit();
    void restoreSnapshot(const std::optional<QByteArray>& snapshot);
    void captureFinished(ScreenCapture& capture);

    QPointer<ScreenCapture> m_screenCutter;
    void connectEditors();
    void connectColonCard(ColonCard& colon);
    void setEditorCaptions();
    void examNameChanged();
    void numberingClicked();
    void subjectNameChanged();
    void mixableClicked();
    void parameterChanged();
    void ratingChanged(int value);
    void addExamProperty();
    void editExamProperty(ItemPanel& panel);
    void deleteExamProperty(ItemPanel& panel);
    bool runExamPropertyDialog(ExamProperty* property);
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
    void repaintSurfaces();
    Question* focusedQuestion() const;
    void connectButtons();
    void focusChanging(const QModelIndex& previous, const QModelIndex& current);
    void focusChanged(const QModelIndex& current);
    void addPage(bool filePage);
    void markChanged();
    bool confirm(int messageRow) const;
    bool parentHolds(const QModelIndex& index, bool container) const;
    void deletePage(const QModelIndex& index);
    void deleteNode(const QModelIndex& index, bool renumber);
};
