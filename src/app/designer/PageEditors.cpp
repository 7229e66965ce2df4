// The page and file cards shared by the designer and the question-base mode:
// the main surface shows the page's picture or file, picture edits (copy,
// cut, delete, paste, a moved selection, a screen capture) are kept in the
// undo history, and a file page takes its file from a dialog. Each edit,
// undo and redo included, counts as a change of the page's question.
#include "ExamEditorCard.h"

#include "AppCursors.h"
#include "DrawingSurface.h"
#include "ExamTreeModel.h"
#include "GuardedCall.h"
#include "MessageTable.h"
#include "Prompts.h"
#include "ScreenCapture.h"
#include "TessarinUtils.h"
#include "UndoHistory.h"
#include "UserSettings.h"
#include "widgets/ActionIcons.h"

#include "ExamTree.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <tuple>

namespace {

// The default cursor of the surface on page cards.
constexpr int PageCursor = 6;

// The row already sits in a card's layout when this is called, so addWidget() gives the new button
// its parent at once.
QPushButton* toolButton(QHBoxLayout* row, const QString& objectName, ActionIcon icon)
{
    auto* button = new QPushButton;
    button->setObjectName(objectName);
    button->setIcon(actionIcon(icon));
    row->addWidget(button);
    return button;
}

// A card of the panel: a row of tool buttons (filled by the caller) above
// a view that takes the rest.
std::tuple<QWidget*, QHBoxLayout*, QWidget*>
addToolCard(QStackedWidget& panel, const QString& cardName, const QString& viewName)
{
    // The card becomes a page of the stack. The view gets its parent through the column, and its
    // stretch of 1 gives it the height that the tool row does not need.
    auto* card = new QWidget(&panel);
    card->setObjectName(cardName);
    panel.addWidget(card);
    auto* tools = new QHBoxLayout;
    auto* view = new QWidget;
    view->setObjectName(viewName);
    auto* column = new QVBoxLayout(card);
    column->addLayout(tools);
    column->addWidget(view, 1);
    return {card, tools, view};
}

// Looks at the first item alone. The result is null for an empty page and for a first item of
// another kind; the page keeps ownership.
MediaItem* firstMediaItem(const Page& page)
{
    return page.items.isEmpty() ? nullptr : dynamic_cast<MediaItem*>(page.items.first());
}

} // namespace

// Builds the picture card and the file card and stores their widgets in the members through
// std::tie. Both cards must exist before showPageCard() can switch to them.
void ExamEditorCard::buildPageCards(const QString& pageName, const QString& fileName)
{
    QHBoxLayout* pageTools = nullptr;
    std::tie(cardPage, pageTools, panelPageView) =
        addToolCard(*cardPanel, pageName, QStringLiteral("panelPageView"));
    buttonUndo = toolButton(pageTools, QStringLiteral("buttonUndo"), ActionIcon::Undo);
    buttonRedo = toolButton(pageTools, QStringLiteral("buttonRedo"), ActionIcon::Redo);
    buttonCopyImage = toolButton(pageTools, QStringLiteral("buttonCopyImage"), ActionIcon::Copy);
    buttonCut = toolButton(pageTools, QStringLiteral("buttonCut"), ActionIcon::Cut);
    buttonDeleteImage =
        toolButton(pageTools, QStringLiteral("buttonDeleteImage"), ActionIcon::DeleteSelection);
    buttonPasteImage = toolButton(pageTools, QStringLiteral("buttonPasteImage"), ActionIcon::Paste);
    buttonScreenCutter =
        toolButton(pageTools, QStringLiteral("buttonScreenCutter"), ActionIcon::CaptureScreen);
    buttonDeletePage =
        toolButton(pageTools, QStringLiteral("buttonDeletePage"), ActionIcon::Delete);
    pageTools->addStretch(1);

    QHBoxLayout* fileTools = nullptr;
    std::tie(cardFile, fileTools, panelFile) =
        addToolCard(*cardPanel, fileName, QStringLiteral("panelFile"));
    buttonLoadFile = toolButton(fileTools, QStringLiteral("buttonLoadFile"), ActionIcon::OpenFile);
    buttonDeleteFile =
        toolButton(fileTools, QStringLiteral("buttonDeleteFile"), ActionIcon::Delete);
    fileTools->addStretch(1);

    // Must come after the undo and redo buttons are created, since it dereferences them. Without a
    // history both start disabled.
    updateUndoButtons();
}

// The surface is shared by several cards, so the card is asked for at the time of each event and
// not fixed when connecting. A null answer drops the event.
void ExamEditorCard::connectSurface(DrawingSurface& surface,
                                    std::function<ExamEditorCard*()> cardOfMode)
{
    surface.setOnCallBackKeyEvent(
        [cardOfMode](QObject*, int& key, QChar& keyChar, ShiftState shift) {
            if (ExamEditorCard* card = cardOfMode())
                runGuarded([&] { card->dispatchPageKey(key, keyChar, shift); });
        });
    surface.setOnCallBackImageMoveEvent([cardOfMode](QObject*) {
        if (ExamEditorCard* card = cardOfMode())
            runGuarded([card] { card->pasteMovedSelection(); });
    });
}

// An empty page uses the picture card with nothing to paint. A page with items is shown by its
// type, picture or file; for another type the current card and the surface stay as they are, but
// the undo history is still cleared.
void ExamEditorCard::showPageCard(Page& page)
{
    MediaItem* item = firstMediaItem(page);
    QWidget* card = nullptr;
    QWidget* panel = nullptr;
    SurfacePaintType type = SurfacePaintType::None;
    if (page.items.isEmpty()) {
        card = cardPage;
        panel = panelPageView;
    } else if (page.pageType() == PageType::SingleImage) {
        card = cardPage;
        panel = panelPageView;
        type = SurfacePaintType::SingleImage;
    } else if (page.pageType() == PageType::SingleFile) {
        card = cardFile;
        panel = panelFile;
        type = SurfacePaintType::SingleFile;
    }
    if (card) {
        cardPanel->setCurrentWidget(card);
        if (mainSurface) {
            mainSurface->setPaintType(type);
            mainSurface->setPaintObject(type == SurfacePaintType::None ? PaintObject()
                                                                       : PaintObject(item));
            TessarinUtils::embedSurfaceInPanel(mainSurface, panel, false, PageCursor, true);
            mainSurface->update();
        }
        treeStructure->setFocus();
    }
    // The history belongs to the page shown; its first snapshot is the page
    // as it was on arrival.
    if (undoHistory)
        undoHistory->clear();
    // takeSnapshot() checks what the surface is painting, so it has to follow the block that sets
    // the paint object. For an empty page or a file page it adds nothing, and the history stays
    // empty.
    takeSnapshot();
    updateUndoButtons();
}

// Null unless the focused row is a picture page whose first item is a MediaItem, so callers may
// dereference firstMediaItem() of the result.
Page* ExamEditorCard::focusedImagePage() const
{
    Page* page = structureModel->page(focusedNode());
    return page && page->pageType() == PageType::SingleImage && firstMediaItem(*page) ? page
                                                                                      : nullptr;
}

// The gate for the picture edits: the focused page must also be the one on the surface. A non-null
// result implies that mainSurface exists, which is why the edit methods use it without a test of
// their own.
Page* ExamEditorCard::shownImagePage() const
{
    Page* page = focusedImagePage();
    // Compared by address: what the surface showed before may be gone.
    return page && mainSurface && mainSurface->paintType() == SurfacePaintType::SingleImage &&
                   mainSurface->paintObject() == PaintObject(firstMediaItem(*page))
               ? page
               : nullptr;
}

// Stores the content as it is now. Nothing happens when the focused picture is not on the surface
// or there is no history.
void ExamEditorCard::takeSnapshot()
{
    if (Page* page = shownImagePage(); page && undoHistory) {
        undoHistory->add(firstMediaItem(*page)->content());
        updateUndoButtons();
    }
}

void ExamEditorCard::updateUndoButtons()
{
    buttonUndo->setEnabled(undoHistory && undoHistory->undoAble());
    buttonRedo->setEnabled(undoHistory && undoHistory->redoAble());
}

// Called after the surface has changed the picture, so the newest history entry is the present
// state and the one before it is what undo returns to.
void ExamEditorCard::saveImageEdit()
{
    takeSnapshot();
    if (Question* question = questionOfFocusedRow())
        questionContentEdited(*question);
}

// Copying leaves the page unchanged, so no snapshot is taken and the question does not count as
// edited.
void ExamEditorCard::copyImage()
{
    if (shownImagePage() && copyBitmap)
        mainSurface->copySelection(*copyBitmap);
}

void ExamEditorCard::cutImage()
{
    if (!shownImagePage() || !copyBitmap)
        return;
    // The copy has to come first: after deleteSelection() the selected part is no longer there to
    // be copied.
    mainSurface->copySelection(*copyBitmap);
    mainSurface->deleteSelection();
    saveImageEdit();
}

void ExamEditorCard::deleteImage()
{
    if (!shownImagePage())
        return;
    mainSurface->deleteSelection();
    saveImageEdit();
}

void ExamEditorCard::pasteImage()
{
    if (!shownImagePage() || !copyBitmap)
        return;
    mainSurface->pasteImage(*copyBitmap);
    saveImageEdit();
}

// Acts only while the left button is down and the cursor is in its Center state. The pixels come
// from moveBitmap, so dragging a selection does not replace what was copied into copyBitmap.
void ExamEditorCard::pasteMovedSelection()
{
    if (!shownImagePage() || mainSurface->cursorState() != SurfaceCursorState::Center ||
        !leftButtonDown || !moveBitmap)
        return;
    mainSurface->pasteImage(*moveBitmap);
    saveImageEdit();
}

// An empty snapshot means there was no step to take, and nothing changes. It bypasses
// saveImageEdit() on purpose: adding a snapshot here would record the undo or redo itself as a new
// edit.
void ExamEditorCard::restoreSnapshot(const std::optional<QByteArray>& snapshot)
{
    Page* page = focusedImagePage();
    if (!page || !snapshot)
        return;
    firstMediaItem(*page)->setContent(*snapshot);
    // The step just taken moved the position in the history, so either button may have to change
    // state.
    updateUndoButtons();
    if (mainSurface)
        mainSurface->update();
    // Unlike a plain repaint, the restored picture is a change to keep: an
    // undo after saving would otherwise be lost on closing, and a base would
    // hold a picture that the screen no longer shows.
    questionContentEdited(*questionOfFocusedRow());
}

// The page is tested before the history is asked, because undoHistory->undo() would otherwise step
// back without a picture to put the result into.
void ExamEditorCard::undo()
{
    if (shownImagePage() && undoHistory)
        restoreSnapshot(undoHistory->undo());
}

void ExamEditorCard::redo()
{
    if (shownImagePage() && undoHistory)
        restoreSnapshot(undoHistory->redo());
}

// Keys have an effect only while the focused picture is on the surface. The key is left unchanged
// and the character is not used.
void ExamEditorCard::dispatchPageKey(int& key, QChar&, ShiftState shift)
{
    if (!shownImagePage())
        return;
    const bool control = shift.modifiers.testFlag(Qt::ControlModifier);
    // Redo with Ctrl+Shift+Z is tested before undo with Ctrl+Z, whose test ignores Shift. In the
    // opposite order the undo branch would take both combinations.
    const bool withShift = shift.modifiers.testFlag(Qt::ShiftModifier);
    if (key == Qt::Key_Delete)
        deleteImage();
    else if (control && key == Qt::Key_C)
        copyImage();
    else if (control && key == Qt::Key_V)
        pasteImage();
    else if (control && key == Qt::Key_X)
        cutImage();
    else if (control && withShift && key == Qt::Key_Z) {
        if (buttonRedo->isEnabled())
            redo();
    } else if (control && key == Qt::Key_Z) {
        if (buttonUndo->isEnabled())
            undo();
    }
}

// Works only on a page whose first item is a FileItem. A cancelled dialog or a file that fails the
// size test leaves the item, the settings and the question untouched.
void ExamEditorCard::loadFile()
{
    Page* page = structureModel->page(focusedNode());
    Question* question = questionOfFocusedRow();
    auto* item =
        page && !page->items.isEmpty() ? dynamic_cast<FileItem*>(page->items.first()) : nullptr;
    if (!question || !item)
        return;
    const QString path = prompts().openFileName(
        QString(), dialogStartFolder({userSettings->lastOpenFileItemPath()}), QString());
    if (path.isEmpty())
        return;
    if (!TessarinUtils::isSafeForMemoryStream(path)) {
        prompts().showMessage(messageText(msg::RelatedFileTooLarge));
        return;
    }
    ScreenCursorGuard busy(crBusy);
    // The path is remembered only after the size test, so a refused file does not become the next
    // start folder.
    userSettings->setLastOpenFileItemPath(path);
    item->loadFromFileForTemp(path);
    item->renewFileId();
    item->setFileName(QFileInfo(path).fileName());
    questionContentEdited(*question);
    // Shows the page again so that the surface paints the new file; this also clears the history.
    showPageCard(*page);
}

// Takes the picture from the clipboard, encodes it as PNG in memory and makes it the content of
// the focused picture page. With no picture on the clipboard the page keeps its content.
void ExamEditorCard::captureIntoPage()
{
    const QImage picture = QGuiApplication::clipboard()->image();
    if (Page* page = focusedImagePage(); page && !picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Encoding is finished before setContent() is called, so a failure here leaves the old
        // picture in place.
        if (!picture.save(&buffer, "PNG"))
            throw Exception(QStringLiteral("The captured picture could not be stored."));
        firstMediaItem(*page)->setContent(png);
        if (mainSurface)
            mainSurface->update();
        questionContentEdited(*questionOfFocusedRow());
    }
    takeSnapshot();
}

// One capture at a time: a second call does nothing while m_screenCutter is set. The signal is
// connected before start() so that an early end is not missed.
void ExamEditorCard::captureScreen()
{
    if (m_screenCutter)
        return;
    m_screenCutter = new ScreenCapture;
    connect(m_screenCutter, &ScreenCapture::finished, this,
            [this](ScreenCapture* capture) { runGuarded([&] { captureFinished(*capture); }); });
    m_screenCutter->start();
}

void ExamEditorCard::captureFinished(ScreenCapture& capture)
{
    // The capture is freed once its own event has been handled.
    capture.deleteLater();
    if (capture.hasSelection())
        captureIntoPage();
    // Runs with or without a selection, so a cancelled capture also brings the window and the
    // tree's focus back.
    screenCaptureClosed();
    window()->activateWindow();
    treeStructure->setFocus();
}
