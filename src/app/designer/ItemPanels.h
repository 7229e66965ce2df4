#pragma once

#include <QFrame>
#include <QIcon>
#include <QList>

#include <functional>

class ExamContainer;
class ExamProperties;
class QLabel;
class QScrollArea;
class QToolButton;

// One row of the scroll boxes that list a project's exam properties or a
// question-base folder's attached files: the item's text as caption, a
// delete button on the left, an edit button on the right and, for files, a
// view button left of it. The tag is the item's index in its list; the
// handlers find their item by it.
class ItemPanel : public QFrame
{
    Q_OBJECT
public:
    // images: 1 delete, 2 edit, 3 view (the numbering of the caller's
    // image list).
    ItemPanel(const QString& caption, bool withViewButton, const QList<QIcon>& images,
              QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    void setTag(int value) { m_tag = value; }
    QString caption() const;
    void setCaption(const QString& text);

    QLabel* captionLabel = nullptr;
    QToolButton* deleteButton = nullptr;
    QToolButton* editButton = nullptr;
    QToolButton* viewButton = nullptr; // null on property panels

signals:
    // The delete button was released, whichever mouse button it was.
    void deleteReleased(ItemPanel* panel);
    void editClicked(ItemPanel* panel);
    void viewClicked(ItemPanel* panel);
    void resized(ItemPanel* panel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_tag = 0;
};

// What the buttons and the resizing of a panel call.
struct PanelHandlers
{
    std::function<void(ItemPanel&)> remove;
    std::function<void(ItemPanel&)> edit;
    std::function<void(ItemPanel&)> resized;
    std::function<void(ItemPanel&)> view; // file panels only
};

// Puts the box's top and bottom widgets in its column before any item is
// shown, so that the box owns them from the start.
void initEmptyPanels(QScrollArea& box, QWidget* top, QWidget* bottom);
// The scroll box's content: the top control, one panel per item in list
// order, then the bottom control. Existing panels are freed first; each
// item keeps its panel in its control field.
void initPropertyPanels(ExamProperties& properties, QScrollArea& box, QWidget* top, QWidget* bottom,
                        const QList<QIcon>& images, const PanelHandlers& handlers);
void initFilePanels(ExamContainer& folder, QScrollArea& box, QWidget* top, QWidget* bottom,
                    const QList<QIcon>& images, const PanelHandlers& handlers);
void freePropertyPanels(ExamProperties& properties);
void freeFilePanels(ExamContainer& folder);
// Each panel's tag := its item's index.
void numberPropertyPanels(ExamProperties& properties);
void numberFilePanels(ExamContainer& folder);

// text shortened, character by character from its end and followed by
// "...", until it fits into width; a text of one character is never
// shortened.
QString fitCaption(const QFontMetrics& metrics, int width, const QString& text);
// Sets the panel's caption to text fitted into its width less margin.
void fitPanelCaption(ItemPanel& panel, int margin, const QString& text);
// Refits the caption of the item whose panel has that tag.
void refitPropertyPanelCaption(ExamProperties& properties, int tag, int margin);
void refitFilePanelCaption(ExamContainer& folder, int tag, int margin);
