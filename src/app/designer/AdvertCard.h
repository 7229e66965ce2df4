#pragma once

#include "widgets/ModeCard.h"

#include <memory>

class ImageItem;
class Page;
class QButtonGroup;
class QPushButton;
class QVBoxLayout;

// The advert pages ("banners") of the open project: one button per page,
// the selected page's picture on the main surface, and the framing of a
// newly loaded picture to 16:9 before it is accepted into the page.
// Viewing: Load enabled, Accept and Clear disabled. Framing (a picture is
// pending): Accept and Clear enabled, Load disabled; any other step returns
// to viewing and drops the pending picture.
class AdvertCard : public ModeCard
{
    Q_OBJECT
public:
    explicit AdvertCard(QWidget* parent = nullptr);
    ~AdvertCard() override;

    void rebuildAdvertButtons();
    void showSelectedAdvert();
    void addAdvertPage();
    void deleteAdvertPage();
    void loadAdvert();
    void acceptAdvert();
    void clearAdvert();
    void selectAdvert(int index);
    // -1 when no button is selected.
    int selectedIndex() const;
    ImageItem* pendingPicture() const { return m_pending.get(); }
    // Lets go of the pictures the surface shows here and drops the pending
    // one: call before the project's adverts are freed or replaced.
    void forgetShownContent();

    void setCaptions() override;

    QWidget* buttonGroupAdvert = nullptr;
    QButtonGroup* advertButtons = nullptr;
    QWidget* panelAdvert = nullptr;
    QPushButton* buttonAddAdvertPage = nullptr;
    QPushButton* buttonDeleteAdvertPage = nullptr;
    QPushButton* buttonBackToDesigner = nullptr;
    QPushButton* buttonLoadAdvert = nullptr;
    QPushButton* buttonAcceptAdvert = nullptr;
    QPushButton* buttonAdvertClear = nullptr;

signals:
    // The way back to the designer was chosen.
    void backToDesigner();

private:
    void buildComponents();
    void addAdvertButton(int index);
    Page* selectedPage() const;
    void showAdvertForFraming(ImageItem& item);
    void setFraming(bool framing);

    QVBoxLayout* m_buttonColumn = nullptr;
    std::unique_ptr<ImageItem> m_pending;
};
