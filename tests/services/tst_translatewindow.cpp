/*
 * Checks that translateWindow() picks the caption setters by the class of the window it gets. The
 * two static registrations tie one setter to a base class and one to a class derived from it. The
 * setters leave their names in gCalls, which init() empties before each test, and the tests
 * compare that list, and where it matters the window title, with what is expected.
 */
#include "TranslateWindow.h"

#include <QTest>
#include <QWidget>

namespace {

class LoginLikeWindow : public QWidget
{};

// Belongs to two translated classes at once.
class DerivedWindow : public LoginLikeWindow
{};

QStringList gCalls;

void setLoginCaptions(LoginLikeWindow& window)
{
    window.setWindowTitle(QStringLiteral("login"));
    gCalls << QStringLiteral("login");
}

void setDerivedCaptions(DerivedWindow&)
{
    gCalls << QStringLiteral("derived");
}

// Registered out of order on purpose: the order of the classes decides.
const CaptionSetterRegistration<DerivedWindow> derivedCaptions(TranslatedWindow::Main,
                                                               &setDerivedCaptions);
const CaptionSetterRegistration<LoginLikeWindow> loginCaptions(TranslatedWindow::Login,
                                                               &setLoginCaptions);

} // namespace

class TestTranslateWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { gCalls.clear(); }

    void runsTheSetterOfTheWindowsClass()
    {
        LoginLikeWindow window;
        translateWindow(window);
        QCOMPARE(gCalls, QStringList{QStringLiteral("login")});
        QCOMPARE(window.windowTitle(), QStringLiteral("login"));
    }

    void runsEveryMatchingSetterInClassOrder()
    {
        DerivedWindow window;
        translateWindow(window);
        QCOMPARE(gCalls, (QStringList{QStringLiteral("login"), QStringLiteral("derived")}));
    }

    void leavesOtherWindowsAlone()
    {
        // A plain QWidget derives from neither registered class, so no setter may run and the
        // title set here has to survive the call.
        QWidget window;
        window.setWindowTitle(QStringLiteral("design"));
        translateWindow(window);
        QVERIFY(gCalls.isEmpty());
        QCOMPARE(window.windowTitle(), QStringLiteral("design"));
    }
};

QTEST_MAIN(TestTranslateWindow)
#include "tst_translatewindow.moc"
