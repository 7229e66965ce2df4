/*
 * Edits the advert pages of currentProject through a column of checkable buttons whose ids in the
 * button group equal the page indices, so the checked button decides which page is worked on. A
 * loaded file stays in m_pending while mainSurface frames it; accepting takes the framed bytes
 * from the surface, stores them in the page's first item and marks the project changed. The
 * surface shows items it does not own, so it is turned away from an item before that item is
 * freed. showSelectedAdvert is the common way back to viewing.
 */
#include "AdvertCard.h"

#include "DrawingSurface.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "TessarinUtils.h"
#include "UserSettings.h"
#include "widgets/ActionIcons.h"
#include "widgets/DrawingSurfaces.h"

#include "ExamTree.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int AdvertCursor = 6;
const QString PictureFilter =
    QStringLiteral("All (*.jpg *.jpeg *.png *.bmp *.tif *.tiff);;JPEG Image File (*.jpg);;"
                   "JPEG Image File (*.jpeg);;Portable Network Graphics (*.png);;Bitmaps (*.bmp);;"
                   "TIFF Images (*.tif);;TIFF Images (*.tiff)");

// A null item empties the surface but still embeds it in the panel. Without a main surface nothing
// happens, so callers need not check.
void showOnSurface(ImageItem* item, bool framing, QWidget* panel)
{
    if (!mainSurface)
        return;
    mainSurface->setPaintType(item ? SurfacePaintType::ViewAdvert : SurfacePaintType::None);
    mainSurface->setPaintObject(item ? PaintObject(item) : PaintObject());
    mainSurface->setDoNormalizeForAdvert(framing);
    TessarinUtils::embedSurfaceInPanel(mainSurface, panel, false, AdvertCursor, framing);
    mainSurface->update();
}

} // namespace

AdvertCard::AdvertCard(QWidget* parent) : ModeCard(parent)
{
    setObjectName(QStringLiteral("cardAdvert"));
    buildComponents();
    const std::pair<QPushButton*, void (AdvertCard::*)()> actions[] = {
        {buttonAddAdvertPage, &AdvertCard::addAdvertPage},
        {buttonDeleteAdvertPage, &AdvertCard::deleteAdvertPage},
        {buttonLoadAdvert, &AdvertCard::loadAdvert},
        {buttonAcceptAdvert, &AdvertCard::acceptAdvert},
        {buttonAdvertClear, &AdvertCard::clearAdvert},
    };
    for (const auto& [button, action] : actions)
        connectGuarded(button, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
    // The pending picture is dropped before the signal goes out, so directly connected receivers
    // find the card in viewing state.
    connect(buttonBackToDesigner, &QPushButton::clicked, this, [this] {
        showSelectedAdvert();
        emit backToDesigner();
    });
    // idClicked comes only from user clicks, not from setChecked; code that checks a button itself
    // must call showSelectedAdvert afterwards.
    connect(advertButtons, &QButtonGroup::idClicked, this,
            [this](int index) { runGuarded([this, index] { selectAdvert(index); }); });
}

AdvertCard::~AdvertCard() = default;

void AdvertCard::buildComponents()
{
    const auto button = [](const QString& name, ActionIcon icon) {
        auto* made = new QPushButton;
        made->setObjectName(name);
        made->setIcon(actionIcon(icon));
        return made;
    };
    buttonAddAdvertPage = button(QStringLiteral("buttonAddAdvertPage"), ActionIcon::NewItem);
    buttonDeleteAdvertPage = button(QStringLiteral("buttonDeleteAdvertPage"), ActionIcon::Delete);
    buttonBackToDesigner = button(QStringLiteral("buttonBackToDesigner"), ActionIcon::GoBack);
    buttonLoadAdvert = button(QStringLiteral("buttonLoadAdvert"), ActionIcon::OpenFile);
    buttonAcceptAdvert = button(QStringLiteral("buttonAcceptAdvert"), ActionIcon::Accept);
    buttonAdvertClear = button(QStringLiteral("buttonAdvertClear"), ActionIcon::ClearContent);
    auto* tools = new QHBoxLayout;
    for (QPushButton* tool : {buttonBackToDesigner, buttonAddAdvertPage, buttonDeleteAdvertPage,
                              buttonLoadAdvert, buttonAcceptAdvert, buttonAdvertClear})
        tools->addWidget(tool);
    tools->addStretch(1);

    buttonGroupAdvert = new QWidget;
    buttonGroupAdvert->setObjectName(QStringLiteral("buttonGroupAdvert"));
    buttonGroupAdvert->setFixedWidth(160);
    m_buttonColumn = new QVBoxLayout(buttonGroupAdvert);
    m_buttonColumn->addStretch(1);
    advertButtons = new QButtonGroup(this);
    advertButtons->setExclusive(true);
    panelAdvert = new QWidget;
    panelAdvert->setObjectName(QStringLiteral("panelAdvert"));

    auto* body = new QHBoxLayout;
    body->addWidget(buttonGroupAdvert);
    body->addWidget(panelAdvert, 1);
    auto* column = new QVBoxLayout(this);
    column->addLayout(tools);
    column->addLayout(body, 1);
    // Needs the buttons made above, since setFraming dereferences them.
    setFraming(false);
}

void AdvertCard::setCaptions()
{
    // Ids count from 0 and captions from 1, so id 0 is captioned with 1. addAdvertButton builds
    // the same text for a new button.
    for (QAbstractButton* advert : advertButtons->buttons())
        advert->setText(formatText(QStringLiteral("%s %d"),
                                   {messageText(msg::Banner), advertButtons->id(advert) + 1}));
    buttonAdvertClear->setText(messageText(msg::Clear));
    const std::pair<QPushButton*, int> tips[] = {
        {buttonAddAdvertPage, msg::TipNewAdvertPage},
        {buttonDeleteAdvertPage, msg::TipDeleteAdvertPage},
        {buttonBackToDesigner, msg::TipBackToDesigner},
        {buttonLoadAdvert, msg::TipLoadAdvert},
        {buttonAcceptAdvert, msg::TipAcceptAdvert},
    };
    for (const auto& [tool, row] : tips)
        tool->setToolTip(messageText(row));
}

// Switches the buttons only; the caller sets or drops m_pending to match.
void AdvertCard::setFraming(bool framing)
{
    buttonAcceptAdvert->setEnabled(framing);
    buttonLoadAdvert->setEnabled(!framing);
    buttonAdvertClear->setEnabled(framing);
}

int AdvertCard::selectedIndex() const
{
    return advertButtons->checkedId();
}

Page* AdvertCard::selectedPage() const
{
    const int index = selectedIndex();
    // The upper bound catches a button that outlived its page. Callers take the null result as
    // their check for a project and a selection.
    if (!currentProject || index < 0 || index >= currentProject->examAdvert()->pages.count())
        return nullptr;
    return currentProject->examAdvert()->pages[index];
}

void AdvertCard::addAdvertButton(int index)
{
    auto* advert = new QToolButton;
    advert->setCheckable(true);
    advert->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    advert->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    advert->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    advert->setText(formatText(QStringLiteral("%s %d"), {messageText(msg::Banner), index + 1}));
    advertButtons->addButton(advert, index);
    // The last layout entry is the stretch from buildComponents. With two buttons count() is 3, so
    // the third goes in at 2, below the others and above the stretch.
    m_buttonColumn->insertWidget(m_buttonColumn->count() - 1, advert);
}

void AdvertCard::rebuildAdvertButtons()
{
    // buttons() returns a copy of the list, so removing inside the loop is fine. The buttons are
    // deleted at once, so this must not run from a click on one of them.
    for (QAbstractButton* advert : advertButtons->buttons()) {
        advertButtons->removeButton(advert);
        delete advert;
    }
    if (currentProject)
        for (int i = 0; i < currentProject->examAdvert()->pages.count(); ++i)
            addAdvertButton(i);
    // Without pages there is no button 0; nothing is selected then and the surface is emptied.
    if (QAbstractButton* first = advertButtons->button(0))
        first->setChecked(true);
    showSelectedAdvert();
}

void AdvertCard::showSelectedAdvert()
{
    Page* page = selectedPage();
    // An empty page, or one whose first item is not an image, gives null and so an empty surface.
    ImageItem* item =
        page && !page->items.isEmpty() ? dynamic_cast<ImageItem*>(page->items[0]) : nullptr;
    // The surface may still refer to the pending picture, so it is redirected before m_pending is
    // freed.
    showOnSurface(item, false, panelAdvert);
    m_pending.reset();
    setFraming(false);
}

void AdvertCard::forgetShownContent()
{
    releaseSurfacesIn(*this);
    m_pending.reset();
    setFraming(false);
}

void AdvertCard::selectAdvert(int index)
{
    // After a click the button is checked already; this serves direct calls. An index without a
    // button keeps the selection and shows it again.
    if (QAbstractButton* advert = advertButtons->button(index))
        advert->setChecked(true);
    showSelectedAdvert();
}

void AdvertCard::addAdvertPage()
{
    if (!currentProject)
        return;
    // Ends a framing in progress, whose picture belonged to the page selected until now.
    showSelectedAdvert();
    Body& adverts = *currentProject->examAdvert();
    adverts.pages.add(std::make_unique<Page>());
    // The count already includes the new page: with three pages before, it is 4 and the new id is
    // 3.
    addAdvertButton(int(adverts.pages.count()) - 1);
    advertButtons->button(int(adverts.pages.count()) - 1)->setChecked(true);
    currentProject->changed = true;
    showSelectedAdvert();
}

void AdvertCard::deleteAdvertPage()
{
    // Runs before the question, so a pending picture is lost even when the answer is No.
    showSelectedAdvert();
    const int index = selectedIndex();
    if (selectedPage() && prompts().question(messageText(msg::ConfirmDelete),
                                             Prompts::Buttons::YesNo) == Prompts::Answer::Yes) {
        // The surface must let go of the page's picture before remove() takes the page away.
        forgetShownContent();
        currentProject->examAdvert()->pages.remove(index);
        currentProject->changed = true;
        // Later pages move down by one index, so all buttons are made anew to keep ids and indices
        // equal: after deleting page 1 of three, the old page 2 gets id 1. The selection returns
        // to the first page.
        rebuildAdvertButtons();
    }
    m_pending.reset();
}

void AdvertCard::loadAdvert()
{
    if (!selectedPage())
        return;
    const QString path = prompts().openFileName(
        QString(), dialogStartFolder({userSettings->lastOpenBannerPath()}), PictureFilter);
    if (path.isEmpty())
        return;
    // Held locally until it is loaded, so an exception here leaves the current picture and the
    // buttons as they were.
    auto pending = std::make_unique<ImageItem>();
    pending->loadFromFileForTemp(path);
    pending->renewFileId();
    // Shown before the picture it replaces is freed.
    showAdvertForFraming(*pending);
    // The move hands over ownership without moving the object, so the address given to the surface
    // stays valid.
    m_pending = std::move(pending);
    setFraming(true);
}

void AdvertCard::showAdvertForFraming(ImageItem& item)
{
    showOnSurface(&item, true, panelAdvert);
}

void AdvertCard::acceptAdvert()
{
    Page* page = selectedPage();
    if (!page || !m_pending || !mainSurface)
        return;
    // Raises for a frame that covers nothing; the page keeps its picture.
    QByteArray framed = mainSurface->generateAdvertNormalize();
    // Reached only once the framed bytes exist, so a failed framing adds no empty item to a blank
    // page. A first item of another type is left alone.
    auto* item = page->items.isEmpty() ? page->items.add(std::make_unique<ImageItem>())
                                       : dynamic_cast<ImageItem*>(page->items[0]);
    if (!item)
        return;
    item->setContent(std::move(framed));
    item->renewFileId();
    currentProject->changed = true;
    // Shows the stored result and drops the pending picture, which was only the source for the
    // framing.
    showSelectedAdvert();
}

// Discards only the pending picture; the one stored in the page stays and is shown again.
void AdvertCard::clearAdvert()
{
    if (m_pending)
        showSelectedAdvert();
}
