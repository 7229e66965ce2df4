#include "RecentFileList.h"

#include "GuardedCall.h"
#include "MessageTable.h"
#include "UserSettings.h"

#include <QAction>
#include <QMenu>

RecentFileList::RecentFileList(QMenu* menu, RecentFileKind kind, UserSettings& settings,
                               QObject* parent)
    : QObject(parent), m_menu(menu), m_kind(kind), m_settings(settings)
{
    // A list written elsewhere may hold any number of entries; only as many
    // as the list keeps are read (each becomes a menu entry, and the menu's
    // cost grows with every entry it holds).
    const QStringList stored = isProjectList() ? m_settings.reopenListProjects(maxCount)
                                               : m_settings.reopenListQuestionBases(maxCount);
    for (const QString& path : stored)
        m_entries.push_back({path, nullptr});
}

RecentFileList::~RecentFileList()
{
    // Saving must not throw out of a destructor: a list that cannot be
    // written is lost like any other setting that does not reach the store.
    runGuarded([this] {
        if (isProjectList())
            m_settings.setReopenListProjects(paths());
        else
            m_settings.setReopenListQuestionBases(paths());
    });
    if (m_menu)
        m_menu->clear();
}

QString RecentFileList::item(int index) const
{
    return index >= 0 && index < count() ? m_entries[std::size_t(index)].path : QString();
}

QStringList RecentFileList::paths() const
{
    QStringList result;
    result.reserve(count());
    for (const Entry& entry : m_entries)
        result << entry.path;
    return result;
}

void RecentFileList::buildStartInterface()
{
    rebuildMenu();
}

void RecentFileList::addNewItem(const QString& fullFileName)
{
    const int index = indexOf(fullFileName);
    if (index == 0)
        return;
    if (index > 0)
        dropEntry(std::size_t(index));
    scroll(maxCount);
    m_entries.front().path = fullFileName;
    rebuildMenu();
}

void RecentFileList::clear()
{
    while (!m_entries.empty())
        dropEntry(m_entries.size() - 1);
    rebuildMenu();
}

void RecentFileList::setCaptions()
{
    if (m_clearAction)
        m_clearAction->setText(messageText(msg::Clear));
}

int RecentFileList::indexOf(const QString& path) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].path.compare(path, PathCaseSensitivity) == 0)
            return int(i);
    }
    return -1;
}

QAction* RecentFileList::newAction()
{
    auto* action = new QAction(this);
    connect(action, &QAction::triggered, this, [this, action] {
        // The position is read when the entry is chosen: every rebuild
        // renumbers the entries.
        const int index = action->data().toInt();
        if (onOpen)
            runGuarded([this, index] { onOpen(index); });
    });
    return action;
}

void RecentFileList::dropEntry(std::size_t index)
{
    // The entry may be the one whose choice is being handled right now
    // (opening a file moves it to the top), so its action goes once that
    // handling has returned.
    if (QAction* action = m_entries[index].action)
        action->deleteLater();
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
}

void RecentFileList::scroll(int limit)
{
    m_entries.insert(m_entries.begin(), Entry{QString(), nullptr});
    while (count() > limit)
        dropEntry(m_entries.size() - 1);
}

void RecentFileList::rebuildMenu()
{
    m_menu->clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        QAction*& action = m_entries[i].action;
        if (!action)
            action = newAction();
        action->setIcon(icon);
        action->setData(int(i));
        action->setText(QStringLiteral("%1 %2").arg(i).arg(m_entries[i].path));
        m_menu->addAction(action);
    }
    if (m_entries.empty())
        return;
    if (!m_clearAction) {
        m_clearAction = new QAction(clearIcon, messageText(msg::Clear), this);
        connect(m_clearAction, &QAction::triggered, this, [this] {
            if (onClear)
                runGuarded(onClear);
        });
    }
    m_menu->addSeparator();
    m_menu->addAction(m_clearAction);
}
