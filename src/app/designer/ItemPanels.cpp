/*
 * Fills a scroll area with one panel per exam property or attached file, each with buttons and a
 * caption shortened to fit. The init functions build the panels and store each in its item's
 * control, through which the numbering, refitting and freeing functions find it again. A panel's
 * tag is its item's position in the list, so it has to be renewed after the list changes. Button
 * presses and resizes leave a panel as signals and reach the owner through the PanelHandlers.
 */
#include "ItemPanels.h"

#include "MessageTable.h"

#include "ExamTree.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The height is the button size plus the row layout's margins of 4 above and below: 38 + 4 + 4 =
// 46.
constexpr int PanelHeight = 46;
constexpr int ButtonSize = 38;
// Taken off a panel's width for the first fit in initPanels; a panel 640 wide leaves 240 for the
// text.
constexpr int CaptionMargin = 400;
const QLatin1String Ellipsis("...");

QToolButton* panelButton(QWidget* parent, const QList<QIcon>& images, int image,
                         const QString& objectName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setFixedSize(ButtonSize, ButtonSize);
    // value() gives an empty icon when the list is too short, so a missing image leaves a blank
    // button.
    button->setIcon(images.value(image));
    button->setIconSize(QSize(ButtonSize - 8, ButtonSize - 8));
    button->setAutoRaise(true);
    return button;
}

QString propertyText(const ExamProperty& property)
{
    return property.getDelimited();
}

QString fileText(const ExamFile& file)
{
    return file.fileName;
}

// Null when the item has no panel or its panel has been destroyed, since the QPointer clears
// itself. Callers test for that instead of tracking panel lifetimes.
ItemPanel* panelOf(const QPointer<QObject>& control)
{
    return qobject_cast<ItemPanel*>(control.data());
}

// A panel's own buttons free it (delete, edit and rebuild): it goes when
// their event has been handled, not under it.
template <typename Item> void freePanels(ObjectList<Item>& items)
{
    for (const auto& item : items) {
        if (QObject* panel = item->control.data()) {
            // The panel remains a child of the column's widget until it is really deleted, so it
            // is hidden to disappear at once.
            if (auto* widget = qobject_cast<QWidget*>(panel))
                widget->hide();
            panel->deleteLater();
        }
        // Cleared right away, though the panel still exists for a while, so that numbering and
        // refitting no longer find it.
        item->control = nullptr;
    }
}

// Items without a panel still count: if the second of three has none, the other two get tags 0 and
// 2.
template <typename Item> void numberPanels(ObjectList<Item>& items)
{
    for (qsizetype i = 0; i < items.count(); ++i)
        if (ItemPanel* panel = panelOf(items[i]->control))
            panel->setTag(int(i));
}

// The box's content widget with its column, made on first use.
QVBoxLayout& columnOf(QScrollArea& box)
{
    if (!box.widget()) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("panelColumn"));
        box.setWidget(content);
        box.setWidgetResizable(true);
    }
    auto* column = qobject_cast<QVBoxLayout*>(box.widget()->layout());
    // Checked apart from the widget, so a content widget that was already set in the box also gets
    // its column.
    if (!column) {
        column = new QVBoxLayout(box.widget());
        column->setContentsMargins(3, 3, 3, 3);
        column->setSpacing(3);
    }
    return *column;
}

void connectHandlers(ItemPanel* panel, const PanelHandlers& handlers)
{
    // Each connection keeps its own copy of the handler, so the PanelHandlers need not outlive
    // this call. An empty handler is skipped, and the connections end with the panel.
    auto call = [](const std::function<void(ItemPanel&)>& handler) {
        return [handler](ItemPanel* panel) {
            if (handler)
                handler(*panel);
        };
    };
    QObject::connect(panel, &ItemPanel::deleteReleased, panel, call(handlers.remove));
    QObject::connect(panel, &ItemPanel::editClicked, panel, call(handlers.edit));
    QObject::connect(panel, &ItemPanel::viewClicked, panel, call(handlers.view));
    QObject::connect(panel, &ItemPanel::resized, panel, call(handlers.resized));
}

// Rebuilds the whole column: top widget, panels in list order, a stretch, then the bottom widget.
// The stretch takes the spare height, keeping the panels up and the bottom widget down.
template <typename Item, typename Caption, typename FitText>
void initPanels(ObjectList<Item>& items, QScrollArea& box, QWidget* top, QWidget* bottom,
                const QList<QIcon>& images, const PanelHandlers& handlers, bool withView,
                Caption caption, FitText fitText)
{
    freePanels(items);
    QVBoxLayout& column = columnOf(box);
    // Also removes the old stretch, which would otherwise pile up with each rebuild. Top and
    // bottom are put back below.
    while (column.count() > 0)
        delete column.takeAt(0); // the layout items only; the widgets stay
    if (top)
        column.addWidget(top);
    for (const auto& item : items) {
        auto* panel = new ItemPanel(caption(*item), withView, images, box.widget());
        item->control = panel;
        connectHandlers(panel, handlers);
        column.addWidget(panel);
        // The panel has not been laid out yet, so this fit uses a provisional width; the resized
        // signal gives the owner the chance to fit again.
        fitPanelCaption(*panel, CaptionMargin, fitText(*item));
    }
    column.addStretch(1);
    if (bottom)
        column.addWidget(bottom);
    // Must come before the layout is activated: resizes caused there call handlers.resized, which
    // can then rely on the tag.
    numberPanels(items);
    // Laying out now instead of at the next event makes the content's size current, so that the
    // scroll bar's maximum below belongs to the new panels and the box ends up scrolled to its
    // end.
    column.activate();
    box.widget()->adjustSize();
    box.verticalScrollBar()->setValue(box.verticalScrollBar()->maximum());
}

// Refits the one panel whose tag matches and does nothing if there is none.
template <typename Item, typename FitText>
void refitPanelCaption(ObjectList<Item>& items, int tag, int margin, FitText fitText)
{
    for (const auto& item : items) {
        ItemPanel* panel = panelOf(item->control);
        if (panel && panel->tag() == tag) {
            fitPanelCaption(*panel, margin, fitText(*item));
            return;
        }
    }
}

} // namespace

// Takes nothing out of the column first, so it suits one that is still empty; initPanels clears
// these layout items before it fills the column.
void initEmptyPanels(QScrollArea& box, QWidget* top, QWidget* bottom)
{
    QVBoxLayout& column = columnOf(box);
    if (top)
        column.addWidget(top);
    column.addStretch(1);
    if (bottom)
        column.addWidget(bottom);
}

ItemPanel::ItemPanel(const QString& caption, bool withViewButton, const QList<QIcon>& images,
                     QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("itemPanel"));
    setFrameShape(QFrame::StyledPanel);
    setFixedHeight(PanelHeight);
    QFont panelFont = font();
    panelFont.setPointSize(10);
    setFont(panelFont);

    deleteButton = panelButton(this, images, 1, QStringLiteral("deleteButton"));
    deleteButton->setToolTip(messageText(msg::TipDelete));
    editButton = panelButton(this, images, 2, QStringLiteral("editButton"));
    // A file's panel renames the file; a property's edits the property.
    editButton->setToolTip(messageText(withViewButton ? msg::TipRename : msg::TipEdit));
    if (withViewButton) {
        viewButton = panelButton(this, images, 3, QStringLiteral("viewButton"));
        viewButton->setToolTip(messageText(msg::TipOpenFile));
    }
    // Names of attached files and exam properties come from bases and
    // projects: shown as they are, never as markup.
    captionLabel = new QLabel(caption, this);
    captionLabel->setTextFormat(Qt::PlainText);
    captionLabel->setAlignment(Qt::AlignCenter);
    // The label's text does not count towards the width, so a long caption cannot widen the panel
    // and the fitted width depends on the layout alone.
    captionLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(deleteButton);
    row->addWidget(captionLabel, 1);
    if (viewButton)
        row->addWidget(viewButton);
    row->addWidget(editButton);

    // Deletion is taken from the raw mouse release in eventFilter, not from clicked as with the
    // other buttons.
    deleteButton->installEventFilter(this);
    connect(editButton, &QToolButton::clicked, this, [this] { emit editClicked(this); });
    if (viewButton)
        connect(viewButton, &QToolButton::clicked, this, [this] { emit viewClicked(this); });
}

QString ItemPanel::caption() const
{
    return captionLabel->text();
}

void ItemPanel::setCaption(const QString& text)
{
    captionLabel->setText(text);
}

bool ItemPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Any mouse button deletes, not only the one a click answers to.
    if (watched == deleteButton && event->type() == QEvent::MouseButtonRelease)
        emit deleteReleased(this);
    // The event is passed on, so the button still handles its own release after the signal. Panel
    // and button must therefore survive the handler.
    return QFrame::eventFilter(watched, event);
}

void ItemPanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // A handler may set a new caption here without causing another resize: the height is fixed and
    // the label's width hint is ignored.
    emit resized(this);
}

void initPropertyPanels(ExamProperties& properties, QScrollArea& box, QWidget* top, QWidget* bottom,
                        const QList<QIcon>& images, const PanelHandlers& handlers)
{
    initPanels(
        properties.values, box, top, bottom, images, handlers, false,
        [](const ExamProperty& property) { return property.name; }, &propertyText);
}

void initFilePanels(ExamContainer& folder, QScrollArea& box, QWidget* top, QWidget* bottom,
                    const QList<QIcon>& images, const PanelHandlers& handlers)
{
    initPanels(folder.files, box, top, bottom, images, handlers, true, &fileText, &fileText);
}

void freePropertyPanels(ExamProperties& properties)
{
    freePanels(properties.values);
}

void freeFilePanels(ExamContainer& folder)
{
    freePanels(folder.files);
}

void numberPropertyPanels(ExamProperties& properties)
{
    numberPanels(properties.values);
}

void numberFilePanels(ExamContainer& folder)
{
    numberPanels(folder.files);
}

// Cuts one character at a time until text and dots fit. With 10 pixels for each character and dot,
// a text of 10 characters and a width of 80, it stops at 5 characters plus the dots. At least one
// character stays, even for a zero or negative width; text that fits, or is empty, comes back
// unchanged.
QString fitCaption(const QFontMetrics& metrics, int width, const QString& text)
{
    QString shortened = text;
    int textWidth = metrics.horizontalAdvance(text);
    while (textWidth > width && shortened.size() > 1) {
        shortened.chop(1);
        textWidth = metrics.horizontalAdvance(shortened + Ellipsis);
    }
    return shortened.size() < text.size() ? shortened + Ellipsis : text;
}

// The text must be the full one, not the panel's current caption: a caption already cut could not
// grow back when the panel widens.
void fitPanelCaption(ItemPanel& panel, int margin, const QString& text)
{
    panel.setCaption(fitCaption(panel.fontMetrics(), panel.width() - margin, text));
}

void refitPropertyPanelCaption(ExamProperties& properties, int tag, int margin)
{
    refitPanelCaption(properties.values, tag, margin, &propertyText);
}

void refitFilePanelCaption(ExamContainer& folder, int tag, int margin)
{
    refitPanelCaption(folder.files, tag, margin, &fileText);
}
