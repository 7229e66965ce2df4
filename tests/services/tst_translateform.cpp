/*
 * Checks that TranslateForm() runs, for a given window, the caption setters registered for the
 * classes the window belongs to. Two static registrations bind setters to a base class and to a
 * class derived from it. Both setters append a name to gCalls, so the tests can compare which of
 * them ran and in what order; init() empties that list before each test.
 */
#include "TranslateForm.h"

#include <QTest>
#include <QWidget>

namespace {

class TLoginLikeWindow : public QWidget
{};

// Belongs to two translated classes at once.
class TDerivedWindow : public TLoginLikeWindow
{};

QStringList gCalls;

void SetLoginCaptions(TLoginLikeWindow& window)
{
    window.setWindowTitle(QStringLiteral("login"));
    gCalls << QStringLiteral("login");
}

void SetDerivedCaptions(TDerivedWindow&)
{
    gCalls << QStringLiteral("derived");
}

// Registered out of order on purpose: the order of the classes decides.
const TCaptionSetterRegistration<TDerivedWindow> derivedCaptions(TTranslatedWindow::FormMain,
                                                                 &SetDerivedCaptions);
const TCaptionSetterRegistration<TLoginLikeWindow> loginCaptions(TTranslatedWindow::FormLogin,
                                                                 &SetLoginCaptions);

} // namespace

class TestTranslateForm : public QObject
{
    Q_OBJECT

private slots:
    void init() { gCalls.clear(); }

    void runsTheSetterOfTheWindowsClass()
    {
        TLoginLikeWindow window;
        TranslateForm(window);
        QCOMPARE(gCalls, QStringList{QStringLiteral("login")});
        QCOMPARE(window.windowTitle(), QStringLiteral("login"));
    }

    void runsEveryMatchingSetterInClassOrder()
    {
        // Both registrations match this object, as it is also a TLoginLikeWindow. derivedCaptions
        // is constructed first, so running in order of registration would give "derived", "login".
        TDerivedWindow window;
        TranslateForm(window);
        QCOMPARE(gCalls, (QStringList{QStringLiteral("login"), QStringLiteral("derived")}));
    }

    void leavesOtherWindowsAlone()
    {
        QWidget window;
        window.setWindowTitle(QStringLiteral("design"));
        TranslateForm(window);
        QVERIFY(gCalls.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("design"));
    }
};

QTEST_MAIN(TestTranslateForm)
#include "tst_translateform.moc"
