#pragma once

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QAction;
class UserSettings;

// Which of the two lists a recent-file list is; each keeps its own registry
// section.
enum class RecentFileKind : quint8
{
    Projects,
    QuestionBases
};

// Paths compare the way the platform's file system compares them.
inline constexpr Qt::CaseSensitivity PathCaseSensitivity =
#ifdef Q_OS_WIN
    Qt::CaseInsensitive;
#else
    Qt::CaseSensitive;
#endif

// One most-recently-used list of file paths, newest first, mirrored as the
// entries of a menu: "position path" per file, then a separator and a clear
// entry while the list is not empty. The list is read from the registry at
// creation and written back when the list is destroyed, which is the only
// time it is saved.
class RecentFileList : public QObject
{
    Q_OBJECT
public:
    RecentFileList(QMenu* menu, RecentFileKind kind, UserSettings& settings,
                   QObject* parent = nullptr);
    ~RecentFileList() override;

    RecentFileKind kind() const { return m_kind; }
    bool isProjectList() const { return m_kind == RecentFileKind::Projects; }
    // The path at a position; empty outside the list.
    QString item(int index) const;
    int count() const { return int(m_entries.size()); }
    QStringList paths() const;
    QMenu* menu() const { return m_menu; }
    // The clear entry's action; null until the list first had an entry.
    QAction* clearAction() const { return m_clearAction; }

    // The most entries read from the registry and kept when a path is
    // added.
    int maxCount = 10;
    QIcon icon;
    QIcon clearIcon;
    // Run by a file entry with its position, and by the clear entry.
    std::function<void(int index)> onOpen;
    std::function<void()> onClear;

    // Builds the menu from the loaded list, once the fields above are set.
    void buildStartInterface();
    // Moves or inserts a path to the top.
    void addNewItem(const QString& fullFileName);
    void clear();
    // The clear entry's caption in the current language.
    void setCaptions();

private:
    struct Entry
    {
        QString path;
        QAction* action;
    };

    int indexOf(const QString& path) const;
    QAction* newAction();
    void dropEntry(std::size_t index);
    // Makes room at the top, keeping at most limit entries.
    void scroll(int limit);
    void rebuildMenu();

    QPointer<QMenu> m_menu;
    RecentFileKind m_kind;
    UserSettings& m_settings;
    std::vector<Entry> m_entries;
    QAction* m_clearAction = nullptr;
};
