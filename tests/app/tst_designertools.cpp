// The designer's small building blocks: the recent-file lists with their
// menus and registry sections, the undo history and the tree drag object.
#include "MessageTable.h"
#include "UserSettings.h"
#include "designer/TreeDragObject.h"
#include "designer/UndoHistory.h"
#include "mainwindow/RecentFileList.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The file entries' captions, then "-" for a separator and the clear
// entry's caption, as the menu shows them.
QStringList menuCaptions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* action : menu.actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

// What a menu must show for these paths: "/a" and "/b" give "0 /a", "1 /b", "-", "Clear", while an
// empty list gives nothing at all, not even the clear entry. "Clear" is the caption for language
// index 0, which init() selects.
QStringList expectedCaptions(const QStringList& paths)
{
    QStringList captions;
    // The path is substituted last, so a percent sign inside it is never taken for a placeholder.
    for (int i = 0; i < paths.size(); ++i)
        captions << QStringLiteral("%1 %2").arg(i).arg(paths[i]);
    if (!paths.isEmpty())
        captions << QStringLiteral("-") << QStringLiteral("Clear");
    return captions;
}

// Both ends are included, so numberedPaths(2, 11) yields ten paths in ascending order.
QStringList numberedPaths(int from, int to)
{
    QStringList paths;
    for (int i = from; i <= to; ++i)
        paths << QStringLiteral("/exams/p%1.tqproj").arg(i);
    return paths;
}

} // namespace

// Qt Test runs each private slot as a test, once per row if a slot of the same name ending in
// _data supplies rows. init() runs before every one of those runs, so no row builds on what an
// earlier one stored.
class TestDesignerTools : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void recentList_data();
    void recentList();
    void recentListsKeepTheirOwnSections();
    void addingTheFirstPathChangesNothing();
    void itemOutsideTheList();
    void clearedListHasNoEntriesAndNoSection();
    void entriesRunWithTheirCurrentPosition();

    void history_data();
    void history();
    void snapshotsAreIndependentCopies();

    void dragObjectFollowsItsNode();

private:
    // Owns the settings directory of the current run; replacing it in init() deletes the previous
    // directory.
    std::unique_ptr<QTemporaryDir> m_config;
};

void TestDesignerTools::init()
{
    m_config = std::make_unique<QTemporaryDir>();
    // Must come before the test body creates a settings object, since QSettings takes its path at
    // construction.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config->path());
    // Undoes the language switch made by entriesRunWithTheirCurrentPosition(), so the expected
    // "Clear" holds whatever the order of the tests.
    setLanguageIndex(0);
}

void TestDesignerTools::recentList_data()
{
    // "stored" is saved before the list is created, "added" is then passed to addNewItem() one by
    // one, and "expected" is the result both in memory and, later, in the settings.
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("expected");

    const QStringList abc{"/a.tqproj", "/b.tqproj", "/c.tqproj"};
    QTest::newRow("empty") << QStringList() << QStringList() << QStringList();
    QTest::newRow("loaded as stored") << abc << QStringList() << abc;
    QTest::newRow("first path") << QStringList() << QStringList{"/a.tqproj"}
                                << QStringList{"/a.tqproj"};
    QTest::newRow("new path goes on top")
        << abc << QStringList{"/n.tqproj"}
        << QStringList{"/n.tqproj", "/a.tqproj", "/b.tqproj", "/c.tqproj"};
    // The path is moved, not duplicated: the count stays 3 and the others keep their order.
    QTest::newRow("known path moves to the top")
        << abc << QStringList{"/c.tqproj"} << QStringList{"/c.tqproj", "/a.tqproj", "/b.tqproj"};
    // Each open goes on top, so p11 ends up first and p1, the oldest, drops out when the eleventh
    // arrives.
    QTest::newRow("11 distinct opens keep the newest 10")
        << QStringList() << numberedPaths(1, 11) << [] {
               QStringList newest = numberedPaths(2, 11);
               std::reverse(newest.begin(), newest.end());
               return newest;
           }();
    // p7 leaves its place and goes to the top, giving p7, p1 to p6, p8 to p10. Nothing may be
    // dropped, because the count never exceeds 10.
    QTest::newRow("reopening within a full list keeps 10")
        << numberedPaths(1, 10) << QStringList{"/exams/p7.tqproj"}
        << QStringList{numberedPaths(7, 7) + numberedPaths(1, 6) + numberedPaths(8, 10)};
    // A list written elsewhere may be of any length: only its first 10 are read.
    QTest::newRow("a long stored list is read up to 10")
        << numberedPaths(1, 1000) << QStringList() << numberedPaths(1, 10);
    // p11 and p12 are never read. Adding "/n.tqproj" pushes out p10, then p12 counts as a new path
    // and pushes out p9, which leaves p1 to p8 below the two.
    QTest::newRow("entries beyond the 10 read are new when added")
        << numberedPaths(1, 12) << QStringList{"/n.tqproj", "/exams/p12.tqproj"}
        << QStringList{QStringList{"/exams/p12.tqproj", "/n.tqproj"} + numberedPaths(1, 8)};
    // Paths name the same file only as the platform's file system says.
    QTest::newRow("path in another letter case")
        << abc << QStringList{"/B.tqproj"}
        << (PathCaseSensitivity == Qt::CaseInsensitive
                ? QStringList{"/B.tqproj", "/a.tqproj", "/c.tqproj"}
                : QStringList{"/B.tqproj", "/a.tqproj", "/b.tqproj", "/c.tqproj"});
}

// Every list is shown as "position path" entries with a separator and the
// clear entry after them, and is written back when the list goes.
void TestDesignerTools::recentList()
{
    QFETCH(QStringList, stored);
    QFETCH(QStringList, added);
    QFETCH(QStringList, expected);

    UserSettings settings;
    settings.setReopenListProjects(stored);
    QMenu menu;
    {
        // The list lives in an inner scope because its destructor is under test: it saves the
        // paths and empties the menu. The menu and the settings are declared outside so that they
        // outlive it.
        RecentFileList list(&menu, RecentFileKind::Projects, settings);
        list.buildStartInterface();
        for (const QString& path : added)
            list.addNewItem(path);

        QCOMPARE(list.paths(), expected);
        QCOMPARE(menuCaptions(menu), expectedCaptions(expected));
        // Nothing is saved before the list goes.
        QCOMPARE(UserSettings().reopenListProjects(), stored);
    }
    // In the row with 1000 stored paths the saved list shrinks to 10 here, although nothing was
    // added.
    QCOMPARE(UserSettings().reopenListProjects(), expected);
    QVERIFY(menu.actions().isEmpty());
}

void TestDesignerTools::recentListsKeepTheirOwnSections()
{
    UserSettings settings;
    settings.setReopenListQuestionBases({"/base.tqqbf"});
    QMenu projectsMenu, basesMenu;
    {
        // Both lists share one settings object and are alive together, so saving one must leave
        // the other's section intact.
        RecentFileList projects(&projectsMenu, RecentFileKind::Projects, settings);
        RecentFileList bases(&basesMenu, RecentFileKind::QuestionBases, settings);
        QCOMPARE(projects.count(), 0);
        QCOMPARE(bases.paths(), QStringList{"/base.tqqbf"});
        projects.addNewItem("/exam.tqproj");
        bases.addNewItem("/other.tqqbf");
    }
    // Reads the raw keys to pin the stored layout: a Count plus zero-based positions, newest
    // first. Renaming a section or key would make lists already saved by users unreadable.
    QSettings raw(UserSettingNames::Organization, UserSettingNames::Application);
    QCOMPARE(raw.value("ReopenListProjects/Count").toInt(), 1);
    QCOMPARE(raw.value("ReopenListProjects/0").toString(), QStringLiteral("/exam.tqproj"));
    QCOMPARE(raw.value("ReopenListDatabases/Count").toInt(), 2);
    QCOMPARE(raw.value("ReopenListDatabases/0").toString(), QStringLiteral("/other.tqqbf"));
    QCOMPARE(raw.value("ReopenListDatabases/1").toString(), QStringLiteral("/base.tqqbf"));
}

void TestDesignerTools::addingTheFirstPathChangesNothing()
{
    UserSettings settings;
    settings.setReopenListProjects({"/a.tqproj", "/b.tqproj"});
    QMenu menu;
    RecentFileList list(&menu, RecentFileKind::Projects, settings);
    list.buildStartInterface();
    // Compares the action pointers, not just the captions, so rebuilding identical entries would
    // fail too.
    const QList<QAction*> before = menu.actions();
    list.addNewItem("/a.tqproj");
    QCOMPARE(menu.actions(), before);
}

void TestDesignerTools::itemOutsideTheList()
{
    UserSettings settings;
    settings.setReopenListProjects({"/a.tqproj", "/b.tqproj"});
    QMenu menu;
    RecentFileList list(&menu, RecentFileKind::Projects, settings);
    QCOMPARE(list.item(0), QStringLiteral("/a.tqproj"));
    QCOMPARE(list.item(1), QStringLiteral("/b.tqproj"));
    // Positions just outside either end, here -1 and 2 for two paths, give an empty string.
    QCOMPARE(list.item(-1), QString());
    QCOMPARE(list.item(2), QString());
}

void TestDesignerTools::clearedListHasNoEntriesAndNoSection()
{
    UserSettings settings;
    settings.setReopenListQuestionBases({"/a.tqqbf", "/b.tqqbf"});
    QMenu menu;
    {
        RecentFileList list(&menu, RecentFileKind::QuestionBases, settings);
        list.buildStartInterface();
        // Two files, the separator and the clear entry.
        QCOMPARE(menu.actions().size(), 4);
        list.clear();
        QVERIFY(menu.actions().isEmpty());
        // The clear entry comes back with the next path.
        list.addNewItem("/c.tqqbf");
        QCOMPARE(menuCaptions(menu), expectedCaptions({"/c.tqqbf"}));
        // Empties the list again so that the destructor has nothing to save. It must then remove
        // the section stored at the start, not leave the old paths behind.
        list.clear();
    }
    QVERIFY(!QSettings(UserSettingNames::Organization, UserSettingNames::Application)
                 .childGroups()
                 .contains(QStringLiteral("ReopenListDatabases")));
}

// A chosen entry reports the position it has now; opening its file moves it
// to the top while its own action is still being handled.
void TestDesignerTools::entriesRunWithTheirCurrentPosition()
{
    UserSettings settings;
    settings.setReopenListProjects({"/a.tqproj", "/b.tqproj", "/c.tqproj"});
    QMenu menu;
    RecentFileList list(&menu, RecentFileKind::Projects, settings);
    QStringList opened;
    int cleared = 0;
    list.onOpen = [&](int index) {
        // Recorded before the move, because afterwards the same index can name a different file.
        opened << list.item(index);
        list.addNewItem(list.item(index));
    };
    list.onClear = [&] { ++cleared; };
    list.buildStartInterface();

    menu.actions().at(2)->trigger(); // "/c.tqproj"
    QCOMPARE(list.paths(), (QStringList{"/c.tqproj", "/a.tqproj", "/b.tqproj"}));
    // No event loop runs here, so actions handed to deleteLater() during the trigger would linger.
    // Deleting them now makes the next trigger work on what really remains.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // "/b.tqproj" began at position 1 and is now at 2. An entry still reporting its original
    // position would open "/a.tqproj" instead.
    menu.actions().at(2)->trigger(); // "/b.tqproj", renumbered
    QCOMPARE(opened, (QStringList{"/c.tqproj", "/b.tqproj"}));
    QCOMPARE(menuCaptions(menu), expectedCaptions({"/b.tqproj", "/c.tqproj", "/a.tqproj"}));

    QCOMPARE(cleared, 0);
    list.clearAction()->trigger();
    QCOMPARE(cleared, 1);

    // The clear entry follows the language.
    setLanguageIndex(2);
    list.setCaptions();
    QCOMPARE(list.clearAction()->text(), QString::fromUtf8(MessageTable[msg::Clear].text[2]));
}

void TestDesignerTools::history_data()
{
    // Steps: a letter adds that snapshot, "u" undoes, "r" redoes. The result
    // lists what each undo or redo returned ("-" for nothing).
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("returned");
    QTest::addColumn<int>("count");
    // Zero-based position of the current snapshot, -1 when there is none. Undo is possible above
    // 0, redo below count - 1.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<bool>("undoAble");
    QTest::addColumn<bool>("redoAble");

    QTest::newRow("empty") << ""
                           << "" << 0 << -1 << false << false;
    QTest::newRow("undo and redo of an empty history") << "ur"
                                                       << "--" << 0 << -1 << false << false;
    QTest::newRow("the base cannot be undone") << "au"
                                               << "-" << 1 << 0 << false << false;
    // The third undo finds the cursor at 0 and returns nothing; all three snapshots stay available
    // for redo.
    QTest::newRow("undo to the first") << "abcuuu"
                                       << "ba-" << 3 << 0 << false << true;
    QTest::newRow("redo to the newest") << "abcuurrr"
                                        << "babc-" << 3 << 2 << true << false;
    // Two undos return to "a"; adding "d" discards "b" and "c", leaving "a", "d" with the cursor
    // on "d".
    QTest::newRow("add after undo drops the redo branch") << "abcuud"
                                                          << "ba" << 2 << 1 << true << false;
    QTest::newRow("redo after the drop") << "abcudr"
                                         << "b-" << 3 << 2 << true << false;
    QTest::newRow("undo after the drop") << "abcuudu"
                                         << "baa" << 2 << 0 << false << true;
}

void TestDesignerTools::history()
{
    QFETCH(QString, steps);
    QFETCH(QString, returned);

    UndoHistory history;
    QString seen;
    for (const QChar step : steps) {
        // "u" and "r" are reserved as commands, so no row can use them as snapshot names.
        if (step == QLatin1Char('u') || step == QLatin1Char('r')) {
            const qsizetype cursorBefore = history.cursor();
            const auto snapshot = step == QLatin1Char('u') ? history.undo() : history.redo();
            // A refused undo or redo must leave the cursor where it was.
            if (!snapshot)
                QCOMPARE(history.cursor(), cursorBefore);
            seen += snapshot ? QString::fromLatin1(*snapshot) : QStringLiteral("-");
        } else {
            history.add(QString(step).toLatin1());
        }
    }
    QCOMPARE(seen, returned);
    // Cast to int because QTEST needs the value to have exactly the column's type.
    QTEST(int(history.count()), "count");
    QTEST(int(history.cursor()), "cursor");
    QTEST(history.undoAble(), "undoAble");
    QTEST(history.redoAble(), "redoAble");

    // Clearing must restore the empty state from wherever the row's steps ended.
    history.clear();
    QCOMPARE(history.count(), 0);
    QCOMPARE(history.cursor(), -1);
    QVERIFY(!history.undoAble() && !history.redoAble());
}

void TestDesignerTools::snapshotsAreIndependentCopies()
{
    UndoHistory history;
    QByteArray page("first state");
    history.add(page);
    // Changes the caller's array after it was added; the first snapshot must keep its lower-case
    // "f".
    page[0] = 'F';
    history.add(page);

    std::optional<QByteArray> undone = history.undo();
    QCOMPARE(*undone, QByteArray("first state"));
    // Overwrites the returned copy; the last undo below still has to yield the original text.
    undone->fill('x');
    QCOMPARE(*history.redo(), QByteArray("First state"));
    QCOMPARE(*history.undo(), QByteArray("first state"));
}

void TestDesignerTools::dragObjectFollowsItsNode()
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem("subject 1"));
    model.appendRow(new QStandardItem("subject 2"));
    TreeDragObject drag(model.index(1, 0));
    // Goes through the base class, as a drop handler only receives a QMimeData.
    const QMimeData& asMime = drag;
    QCOMPARE(TreeDragObject::from(&asMime), &drag);
    QVERIFY(asMime.hasFormat(TreeDragObject::MimeType));
    QMimeData foreign;
    QCOMPARE(TreeDragObject::from(&foreign), nullptr);

    // Shifts "subject 2" from row 1 to row 2. A plain QModelIndex would go stale here, so the drag
    // object has to track the node itself.
    model.insertRow(0, new QStandardItem("subject 0"));
    QCOMPARE(drag.draggedNode().data().toString(), QStringLiteral("subject 2"));
    // Row 2 is now the dragged node; once it is gone, the index must be invalid and not slide to a
    // neighbour.
    model.removeRow(2);
    QVERIFY(!drag.draggedNode().isValid());
}

QTEST_MAIN(TestDesignerTools)
#include "tst_designertools.moc"
