// The wallet and the payment window: the conversion of an amount into
// balance units (currencies, minimums, ties rounding to even, missing
// rates), the order row and the payment page opened for it, the history as
// the wallet shows it, and a payment made on the payment page stand-in
// showing in the wallet.

#include "DataModule.h"
#include "DataSetModel.h"
#include "MessageTable.h"
#include "PaymentConversion.h"
#include "PaymentDialog.h"
#include "Prompts.h"
#include "PythonStandIn.h"
#include "RecordingLauncher.h"
#include "ServiceEnv.h"
#include "ShellLauncher.h"
#include "TestDatabase.h"
#include "WalletWindow.h"

#include "HttpClient.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QtTest>

namespace {

// Seed terms: at least 5 AZN, one unit per manat.
const PaymentTerms SeedTerms{5, 1, 1, 1};

} // namespace

// QTest::addColumn and QFETCH carry their values in QVariant, so the test tables can hold whole
// PaymentTerms only once the type is known to the meta-type system. The macro has to stand at
// global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(PaymentTerms)

class TestWallet : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. initTestCase and cleanupTestCase run once around the
    // whole class, while init and cleanup run around each test function and again around each row
    // of its table. A slot ending in _data fills the table for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void conversion_data();
    void conversion();
    void price_data();
    void price();
    void shownMinimumIsOrdered_data();
    void shownMinimumIsOrdered();
    void defaultCurrency_data();
    void defaultCurrency();
    void changingCurrencyKeepsAmount();
    void missingManatRateIsSaid();
    void order_data();
    void order();
    void minimumTypedAsShownIsOrdered();
    void historyNewestHundredOldestFirst();
    void addBalanceEndsWallet();
    void walletSpeaksTheChosenLanguage_data();
    void walletSpeaksTheChosenLanguage();
    void paidOrderShowsInWallet();

private:
    // Both helpers show the window without running a modal loop, so the test keeps control, sets
    // fields, clicks buttons and reads result() itself. Whatever the window should find in the
    // database or the chosen language has to be in place before the call.
    std::unique_ptr<PaymentDialog> showPayment();
    std::unique_ptr<WalletWindow> showWallet();
    qint64 ordersOfAccount();

    // Members are destroyed in reverse order, so the database object outlives the module and the
    // page process declared below it.
    std::unique_ptr<TestDatabase> m_db;
    PythonStandIn m_paymentPage;
    std::unique_ptr<DataModule> m_module;
    ScriptedPrompts m_prompts;
    // Declared after m_prompts, which it is built on, so it is destroyed first.
    std::unique_ptr<PromptsGuard> m_promptsGuard;
    RecordingLauncher m_launcher;
    qint64 m_userId = 0;
    QString m_login;
    // Names of triggers a test has put on the shared tables. They are kept here and not in the
    // test because a failing QCOMPARE returns at once, and only cleanup is sure to run after that.
    QStringList m_triggers;
    // The currency table as the server had it, restored after each test.
    QList<QVariantList> m_currencies;
};

// QFAIL returns from this function, and a failed initTestCase makes Qt Test skip the test
// functions, so none of them runs without a working database and payment page.
void TestWallet::initTestCase()
{
    m_db = std::make_unique<TestDatabase>();
    if (!m_db->problem().isEmpty())
        QFAIL(qPrintable(m_db->problem()));
    m_paymentPage.start(QStringLiteral("payment_page_standin.py"),
                        {QStringLiteral("--database-env"),
                         testStateFolder() + QStringLiteral("/mariadb.env"),
                         QStringLiteral("--log"), m_paymentPage.filePath(QStringLiteral("log"))});
    if (!m_paymentPage.problem().isEmpty())
        QFAIL(qPrintable(m_paymentPage.problem()));
    // The address has to be in the environment before a test opens a payment page. The slash is
    // added here because baseUrl() comes without one; order() then expects exactly one slash
    // before pulpal.php.
    qputenv("TESSARIN_SITE_URL", (m_paymentPage.baseUrl() + QLatin1Char('/')).toUtf8());
    QSqlQuery rows(m_db->admin());
    QVERIFY(rows.exec(QStringLiteral("select id, code, orginal, value from valutes")));
    // The ids are saved along with the values, so that cleanup can put back the same rows and not
    // merely equal ones.
    while (rows.next())
        m_currencies << QVariantList{rows.value(0), rows.value(1), rows.value(2), rows.value(3)};
}

void TestWallet::init()
{
    // The settings are installed before the DataModule is built and, in cleanup, removed only
    // after it is gone.
    m_db->installSettings();
    m_module = std::make_unique<DataModule>();
    dataModule = m_module.get();
    // A fresh object drops the messages recorded by the test before; order() compares the whole
    // list, so a leftover would fail it.
    m_prompts = ScriptedPrompts();
    m_promptsGuard = std::make_unique<PromptsGuard>(m_prompts);
    m_launcher.opened.clear();
    setShellLauncher(&m_launcher);
    // cleanup leaves orders and history rows in the tables, so each test gets an account of its
    // own. Counts by user id then start at zero. The opening balance of 40 is the figure the
    // wallet tests build on.
    m_login = TestDatabase::uniqueName(QStringLiteral("wallet_"));
    m_userId = m_db->addClient(m_login, 40);
    setLanguageIndex(0);
}

// Runs after a failed test too, so it must not rely on how far the test came. The global pointers
// to the launcher and the module are cleared here, so that nothing can reach them between tests.
void TestWallet::cleanup()
{
    // A trigger name is an identifier and cannot be a bound parameter, hence the text
    // substitution. "if exists" keeps the drop harmless when the trigger was not created.
    for (const QString& trigger : std::as_const(m_triggers))
        m_db->exec(QStringLiteral("drop trigger if exists %1").arg(trigger));
    m_triggers.clear();
    // Tests delete currencies or change their rates. Emptying the table and writing back the saved
    // rows undoes either without knowing which test ran.
    m_db->exec(QStringLiteral("delete from valutes"));
    for (const QVariantList& row : std::as_const(m_currencies))
        m_db->exec(QStringLiteral("insert into valutes(id, code, orginal, value) "
                                  "values (:i, :c, :o, :v)"),
                   {{QStringLiteral(":i"), row[0]},
                    {QStringLiteral(":c"), row[1]},
                    {QStringLiteral(":o"), row[2]},
                    {QStringLiteral(":v"), row[3]}});
    setShellLauncher(nullptr);
    m_promptsGuard.reset();
    // The global pointer is cleared before the module is destroyed, so it never points to a dead
    // object.
    dataModule = nullptr;
    m_module.reset();
    TestDatabase::removeSettings();
    setLanguageIndex(0);
}

void TestWallet::cleanupTestCase()
{
    qunsetenv("TESSARIN_SITE_URL");
}

std::unique_ptr<PaymentDialog> TestWallet::showPayment()
{
    auto form = std::make_unique<PaymentDialog>(m_userId);
    form->show();
    return form;
}

// The balance is read from the database at the moment of the call, so a payment made earlier in
// the test is already in the figure shown.
std::unique_ptr<WalletWindow> TestWallet::showWallet()
{
    auto form = std::make_unique<WalletWindow>();
    form->setAccount(m_login);
    form->setBalance(dataModule->getUserBalance(m_userId));
    form->setClientId(m_userId);
    form->show();
    return form;
}

qint64 TestWallet::ordersOfAccount()
{
    return m_db
        ->scalar(QStringLiteral("select count(*) from TQ_orders where user_id = :u"),
                 {{QStringLiteral(":u"), m_userId}})
        .toLongLong();
}

// The rows follow manat = amount * manat rate / currency value, and units = manat * second term /
// third term. With terms {5, 1, 1, 2} and a value of 100, 300 RUB are 300 * 2 / 100 = 6 AZN and 6
// units, and the minimum is 5 * 100 / 2 = 250 RUB.
void TestWallet::conversion_data()
{
    QTest::addColumn<PaymentTerms>("terms");
    QTest::addColumn<QString>("code");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text"); // empty: no conversion at all
    QTest::addColumn<double>("minValue");

    // The divider of 2 turns whole manat amounts into exact ties: 5 AZN give 2.5 units and 7 AZN
    // give 3.5. Rounding to even makes them 2 and 4, where rounding half up would make 3 and 4.
    const PaymentTerms halves{1, 1, 2, 1};
    const PaymentTerms hundredfold{5, 100, 1, 1};
    QTest::newRow("manat at the minimum")
        << SeedTerms << "AZN" << 1.0 << 5.0 << "5.00 AZN = 5 questions" << 5.0;
    QTest::newRow("manat a hundredth below")
        << SeedTerms << "AZN" << 1.0 << 4.99 << "0 questions" << 5.0;
    QTest::newRow("dollars") << SeedTerms << "USD" << 0.5 << 10.0
                             << "10.00 USD = 20.00 AZN | 20 questions" << 2.5;
    QTest::newRow("dollars at their minimum")
        << SeedTerms << "USD" << 0.5 << 2.5 << "2.50 USD = 5.00 AZN | 5 questions" << 2.5;
    QTest::newRow("dollars below their minimum")
        << SeedTerms << "USD" << 0.5 << 2.49 << "0 questions" << 2.5;
    QTest::newRow("a manat rate other than 1")
        << PaymentTerms{5, 1, 1, 2} << "RUB" << 100.0 << 300.0
        << "300.00 RUB = 6.00 AZN | 6 questions" << 250.0;
    QTest::newRow("units 2.5 to 2")
        << halves << "AZN" << 1.0 << 5.0 << "5.00 AZN = 2 questions" << 1.0;
    QTest::newRow("units 3.5 to 4")
        << halves << "AZN" << 1.0 << 7.0 << "7.00 AZN = 4 questions" << 1.0;
    QTest::newRow("lira: the count the amount buys")
        << SeedTerms << "TRY" << 2.0 << 500.0 << "500.00 TRY = 250.00 AZN | 250 questions" << 10.0;
    // 5 AZN at 0.5882 a dollar is 2.941 dollars: the minimum shown and taken
    // is the next whole cent up.
    QTest::newRow("dollars, minimum rounded up")
        << SeedTerms << "USD" << 0.5882 << 2.95 << "2.95 USD = 5.02 AZN | 5 questions" << 2.95;
    // 2.94 / 0.5882 is about 4.998 AZN, just under the 5 required, so the amount buys nothing
    // although it looks like the minimum of 2.941 with its last digit dropped.
    QTest::newRow("dollars, the exact minimum cut to cents")
        << SeedTerms << "USD" << 0.5882 << 2.94 << "0 questions" << 2.95;
    QTest::newRow("hundredfold") << hundredfold << "AZN" << 1.0 << 12.5
                                 << "12.50 AZN = 1250 questions" << 5.0;
    // An amount of zero still yields a conversion, with its minimum and a count of 0. This differs
    // from the rows below, where no conversion exists.
    QTest::newRow("nothing typed") << SeedTerms << "AZN" << 1.0 << 0.0 << "0 questions" << 5.0;
    // This row and the next two each put a zero where the calculation would divide. convertPayment
    // then returns an empty optional, and the 0.0 for the minimum is only a filler, as
    // conversion() returns before comparing it.
    QTest::newRow("zero divider") << PaymentTerms{5, 1, 0, 1} << "AZN" << 1.0 << 10.0 << QString()
                                  << 0.0;
    QTest::newRow("no manat rate")
        << PaymentTerms{5, 1, 1, 0} << "USD" << 0.5 << 10.0 << QString() << 0.0;
    QTest::newRow("currency of value 0") << SeedTerms << "USD" << 0.0 << 10.0 << QString() << 0.0;
}

void TestWallet::conversion()
{
    QFETCH(PaymentTerms, terms);
    QFETCH(QString, code);
    QFETCH(double, value);
    QFETCH(double, amount);
    QFETCH(QString, text);
    QFETCH(double, minValue);

    const CurrencyItem currency{code, QStringLiteral("name"), value};
    const std::optional<PaymentConversion> conversion = convertPayment(terms, currency, amount);
    // A mismatch ends the test here, so the early return below is reached only by rows that expect
    // no conversion, and the dereferences after it have a value.
    QCOMPARE(conversion.has_value(), !text.isEmpty());
    if (!conversion)
        return;
    QCOMPARE(conversion->minValue, minValue);
    // The word for the units is passed in, which keeps the expected texts independent of the
    // chosen language.
    QCOMPARE(conversionText(*conversion, currency, QStringLiteral("questions")), text);
}

void TestWallet::price_data()
{
    QTest::addColumn<double>("manat");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<qint64>("price");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("whole") << 12.5 << 5.0 << qint64(1250) << true;
    // 0.125 and 0.375 are exact in binary, so they give true ties of 12.5 and 37.5 hundredths,
    // which go to the even neighbours 12 and 38. A value such as 0.145 is not exact and would not
    // test the tie.
    QTest::newRow("half a hundredth to even, down") << 0.125 << 0.0 << qint64(12) << true;
    QTest::newRow("half a hundredth to even, up") << 0.375 << 0.0 << qint64(38) << true;
    QTest::newRow("below the minimum") << 4.99 << 5.0 << qint64(499) << false;
    // With a minimum of 0, the only ground for refusal is the price: 0.4 hundredths round to 0.
    QTest::newRow("price rounds to nothing") << 0.004 << 0.0 << qint64(0) << false;
    // The price itself is still calculated in full, since 3,000,000,000 fits a qint64. It is
    // orderAllowed that refuses it.
    QTest::newRow("price beyond the order row") << 3e7 << 5.0 << qint64(3'000'000'000) << false;
}

void TestWallet::price()
{
    QFETCH(double, manat);
    QFETCH(double, minimum);
    QFETCH(qint64, price);
    QFETCH(bool, allowed);

    QCOMPARE(priceInHundredths(manat), price);
    // With a value and a manat rate of 1, the amount passed in is the manat amount itself. None of
    // the divisors is zero, so the optional below can be dereferenced unchecked.
    const CurrencyItem manatCurrency{QStringLiteral("AZN"), QStringLiteral("name"), 1};
    // A hundred units a manat: every amount with a price buys some.
    QCOMPARE(orderAllowed(*convertPayment(PaymentTerms{minimum, 100, 1, 1}, manatCurrency, manat)),
             allowed);
}

void TestWallet::shownMinimumIsOrdered_data()
{
    QTest::addColumn<PaymentTerms>("terms");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("amount"); // the minimum the caption shows, typed as it stands

    // Rates whose manat amount at the minimum comes out a trifle below the
    // minimum in binary arithmetic.
    QTest::newRow("3 AZN at 90.84 a unit") << PaymentTerms{3, 1, 1, 1} << 90.84 << 272.52;
    // 17 * 53.9 / 2.8 is 327.25, a whole number of cents. Rounding the minimum up must not let a
    // binary remainder push it to 327.26, and turning 327.25 back into manat must not fall short
    // of 17.
    QTest::newRow("17 AZN at a manat rate of 2.8") << PaymentTerms{17, 1, 1, 2.8} << 53.9 << 327.25;
    QTest::newRow("39 AZN at a manat rate of 3.03")
        << PaymentTerms{39, 1, 1, 3.03} << 50.197 << 646.1;
    // Minimums between two cents: the next cent up is shown and taken.
    QTest::newRow("5 AZN at 0.5882 a dollar") << SeedTerms << 0.5882 << 2.95;
    // 5 * 1.7 is 8.5 and must stay 8.50, while 5 * 0.33333 = 1.66665 in the next row has to go up
    // to 1.67.
    QTest::newRow("5 AZN at 1.7 a dollar") << SeedTerms << 1.7 << 8.5;
    QTest::newRow("5 AZN at 0.33333 a dollar") << SeedTerms << 0.33333 << 1.67;
}

void TestWallet::shownMinimumIsOrdered()
{
    QFETCH(PaymentTerms, terms);
    QFETCH(double, value);
    QFETCH(double, amount);

    const CurrencyItem currency{QStringLiteral("USD"), QStringLiteral("name"), value};
    const std::optional<PaymentConversion> conversion = convertPayment(terms, currency, amount);
    QVERIFY(conversion);
    QCOMPARE(conversion->minValue, amount);
    // payable() and orderAllowed() are separate checks and have to agree at the minimum. Otherwise
    // the window could show a count for an amount that it then refuses to order.
    QVERIFY(conversion->payable());
    QVERIFY(orderAllowed(*conversion));
    // A hundredth less is neither shown as payable nor ordered.
    const std::optional<PaymentConversion> below = convertPayment(terms, currency, amount - 0.01);
    QVERIFY(!below->payable());
    QVERIFY(!orderAllowed(*below));
}

// The language index decides which currency is selected first. When that currency has no row in
// the table, the choice falls back to the manat, as the last row shows.
void TestWallet::defaultCurrency_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("removedCode");
    QTest::addColumn<QString>("selected");

    QTest::newRow("English") << 0 << QString() << "USD { US Dollar }";
    QTest::newRow("Azerbaijani") << 1 << QString() << "AZN { Manat }";
    QTest::newRow("Russian") << 2 << QString() << "RUB { Рубль }";
    QTest::newRow("Turkish") << 3 << QString() << "TRY { Türk lirası }";
    QTest::newRow("Russian without roubles") << 2 << "RUB"
                                             << "AZN { Manat }";
}

void TestWallet::defaultCurrency()
{
    QFETCH(int, language);
    QFETCH(QString, removedCode);
    QFETCH(QString, selected);

    // The currency is removed before the window is created, so the window never sees it and lists
    // 3 entries instead of 4.
    if (!removedCode.isEmpty())
        m_db->exec(QStringLiteral("delete from valutes where code = :c"),
                   {{QStringLiteral(":c"), removedCode}});
    setLanguageIndex(language);
    auto form = showPayment();
    QCOMPARE(form->comboBoxCurrency->currentText(), selected);
    QCOMPARE(form->comboBoxCurrency->count(), removedCode.isEmpty() ? 4 : 3);
    QCOMPARE(form->terms().minimum, 5.0);
    QCOMPARE(form->terms().manatRate, 1.0);
    QCOMPARE(form->panelInfo->text(), QStringLiteral("0 ") + messageText(msg::Questions));
    // Loading the currencies and terms must not leave the database connection open while the
    // window waits for the user.
    QVERIFY(!dataModule->connected());
}

void TestWallet::changingCurrencyKeepsAmount()
{
    setLanguageIndex(1);
    auto form = showPayment();
    QCOMPARE(form->windowTitle(), QStringLiteral("Ödəniş (minimum: 5.00 AZN)"));
    form->paymentAmountEdit->setValue(10);
    QCOMPARE(form->panelInfo->text(), QStringLiteral("10.00 AZN = 10 sual"));
    form->comboBoxCurrency->setCurrentIndex(
        form->comboBoxCurrency->findText(QStringLiteral("TRY { Türk lirası }")));
    // The number typed stays 10 and only its currency changes; it is not converted into lira.
    QCOMPARE(form->paymentAmountEdit->value(), 10.0);
    // The minimum follows the currency: 95.50 TRY for 5 AZN is a rate of 19.1. The 10 lira are
    // then worth about 0.52 AZN, which is below the minimum, so the count drops to 0.
    QCOMPARE(form->windowTitle(), QStringLiteral("Ödəniş (minimum: 95.50 TRY)"));
    QCOMPARE(form->panelInfo->text(), QStringLiteral("0 sual"));
}

// Without a manat row no amount can be converted. The panel says so in place of a count, and the
// button must neither close the window, write an order nor open a page.
void TestWallet::missingManatRateIsSaid()
{
    m_db->exec(QStringLiteral("delete from valutes where code = 'AZN'"));
    auto form = showPayment();
    form->paymentAmountEdit->setValue(100);
    QCOMPARE(form->panelInfo->text(), messageText(msg::PaymentRatesMissing));
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    QVERIFY(form->isVisible());
    QCOMPARE(ordersOfAccount(), qint64(0));
    QVERIFY(m_launcher.opened.isEmpty());
}

void TestWallet::order_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("serverRefuses");
    QTest::addColumn<qint64>("price"); // 0: no order
    QTest::addColumn<int>("refusal");  // the message that says why; -1: none

    QTest::newRow("at the minimum") << 5.0 << false << qint64(500) << -1;
    QTest::newRow("halves of a hundredth") << 12.5 << false << qint64(1250) << -1;
    QTest::newRow("below the minimum")
        << 4.99 << false << qint64(0) << int(msg::PaymentBelowMinimum);
    QTest::newRow("too large for the order row")
        << 30'000'000.0 << false << qint64(0) << int(msg::PaymentTooLarge);
    // The amount is valid here and the insert itself fails. The window has to stay open without
    // opening a page, and no message is expected in m_prompts.
    QTest::newRow("server refuses the order") << 20.0 << true << qint64(0) << -1;
}

void TestWallet::order()
{
    QFETCH(double, amount);
    QFETCH(bool, serverRefuses);
    QFETCH(qint64, price);
    QFETCH(int, refusal);

    // Another order of the account stands before: the page opens for the new one.
    m_db->exec(QStringLiteral("insert into TQ_orders(user_id, price) values (:u, 999)"),
               {{QStringLiteral(":u"), m_userId}});
    if (serverRefuses) {
        const QString name = TestDatabase::uniqueName(QStringLiteral("refuse_"));
        // The condition on the user id confines the refusal to this account. The trigger is
        // created after the insert above, which it would otherwise reject as well. SQLSTATE 45000
        // is the general state for errors raised by SQL code.
        m_db->exec(QStringLiteral("create trigger %1 before insert on TQ_orders for each row "
                                  "if NEW.user_id = %2 then signal sqlstate '45000' "
                                  "set message_text = 'orders refused by the test'; end if")
                       .arg(name)
                       .arg(m_userId));
        m_triggers << name;
    }
    // Language 1 selects the manat, so the amounts in the table are manat and 12.5 becomes a price
    // of 1250.
    setLanguageIndex(1);
    auto form = showPayment();
    form->paymentAmountEdit->setValue(amount);
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);

    // Only the message about the minimum has places to fill in, namely the minimum and its
    // currency code. The other refusal text is used as it stands.
    const QStringList said = refusal == int(msg::PaymentBelowMinimum)
                                 ? QStringList{messageText(refusal, {5.0, QStringLiteral("AZN")})}
                             : refusal >= 0 ? QStringList{messageText(refusal)}
                                            : QStringList();
    QCOMPARE(m_prompts.messages, said);
    if (price == 0) {
        QVERIFY(form->isVisible());
        QVERIFY(m_launcher.opened.isEmpty());
        // The one order left is the row of price 999 inserted at the start.
        QCOMPARE(ordersOfAccount(), qint64(1));
        return;
    }
    QCOMPARE(form->result(), int(QDialog::Accepted));
    // The order is looked up by its price. 999 is not among the expected prices, so the earlier
    // order cannot be taken for the new one.
    const qint64 orderId =
        m_db->scalar(QStringLiteral("select id from TQ_orders where user_id = :u and price = :p"),
                     {{QStringLiteral(":u"), m_userId}, {QStringLiteral(":p"), price}})
            .toLongLong();
    QVERIFY(orderId > 0);
    // The page is given "F" with the order id and the price in hundredths. The launcher receives
    // the address with a closing bar, which paidOrderShowsInWallet cuts off before using it.
    QCOMPARE(m_launcher.opened, QStringList{QStringLiteral("%1/pulpal.php?ExternalId=F%2&price=%3|")
                                                .arg(m_paymentPage.baseUrl())
                                                .arg(orderId)
                                                .arg(price)});
}

// The minimum in the caption, typed as it stands, is ordered; a cent less
// is refused with the reason.
void TestWallet::minimumTypedAsShownIsOrdered()
{
    // 5 AZN at this rate are 2.941 dollars, a minimum that lies between two cents.
    m_db->exec(QStringLiteral("update valutes set value = 0.5882 where code = 'USD'"));
    auto form = showPayment();
    QCOMPARE(form->windowTitle(), QStringLiteral("Payment (minimum: 2.95 USD)"));

    form->paymentAmountEdit->setValue(2.94);
    QCOMPARE(form->panelInfo->text(), QStringLiteral("0 questions"));
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    QCOMPARE(m_prompts.messages,
             QStringList{QStringLiteral("The amount is below the minimum payment of 2.95 USD!")});
    QVERIFY(form->isVisible());
    QCOMPARE(ordersOfAccount(), qint64(0));

    // The refusal left the window open and usable, so the same form takes the corrected amount.
    form->paymentAmountEdit->setValue(2.95);
    QCOMPARE(form->panelInfo->text(), QStringLiteral("2.95 USD = 5.02 AZN | 5 questions"));
    QTest::mouseClick(form->buttonOk, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    // The price comes from the manat amount and not from the dollars typed: 2.95 / 0.5882 is about
    // 5.0153 AZN, so 502 hundredths.
    QCOMPARE(m_db->scalar(QStringLiteral("select price from TQ_orders where user_id = :u"),
                          {{QStringLiteral(":u"), m_userId}})
                 .toLongLong(),
             qint64(502));
    QCOMPARE(m_launcher.opened.size(), 1);
}

void TestWallet::historyNewestHundredOldestFirst()
{
    const char kinds[] = {'s', 'i', 'd', 'x', ' '};
    // NOW() counts whole seconds, so many of these rows share one server time, and the expected
    // order has to follow their insertion. The kind is picked by i % 5: change 4 takes the blank,
    // which trimmed() makes an empty string, and change 5 starts again with 's'.
    for (int i = 1; i <= 103; ++i)
        m_db->exec(QStringLiteral("insert into TQ_balance_history"
                                  "(CID, EID, ServerDateTime, UserDateTime, `Change`, Kind) "
                                  "values (:c, 0, NOW(), '2026-01-02 03:04:05', :n, :k)"),
                   {{QStringLiteral(":c"), m_userId},
                    {QStringLiteral(":n"), i},
                    {QStringLiteral(":k"), QString(QLatin1Char(kinds[i % 5])).trimmed()}});
    // Another account's change is not shown.
    m_db->exec(QStringLiteral("insert into TQ_balance_history(CID, ServerDateTime, `Change`, Kind) "
                              "values (:c, NOW(), 1000, 'i')"),
               {{QStringLiteral(":c"), m_userId + 1000000}});

    auto form = showWallet();
    QCOMPARE(form->labelAccountRec->text(), messageText(msg::Account));
    QCOMPARE(form->labelAccount->text(), m_login);
    QCOMPARE(form->labelBalanceRec->text(), messageText(msg::Balance));
    QCOMPARE(form->labelBalance->text(), QStringLiteral("40"));

    QAbstractItemModel* grid = form->balanceHistoryView->model();
    QCOMPARE(grid->rowCount(), 100);
    QStringList shownColumns;
    int changeColumn = -1;
    int kindColumn = -1;
    int userTimeColumn = -1;
    // The model also holds columns the view hides, so positions are found by caption. The captions
    // are the English ones, as init sets language 0.
    for (int column = 0; column < grid->columnCount(); ++column) {
        const QString caption = grid->headerData(column, Qt::Horizontal).toString();
        if (!form->balanceHistoryView->isColumnHidden(column))
            shownColumns << caption;
        if (caption == QLatin1String("Change"))
            changeColumn = column;
        if (caption == QLatin1String("Kind"))
            kindColumn = column;
        if (caption == QLatin1String("User history"))
            userTimeColumn = column;
    }
    // This comparison comes before the positions are used: if one of the captions were missing,
    // the test would stop here and not read column -1.
    QCOMPARE(shownColumns,
             (QStringList{QStringLiteral("Server history"), QStringLiteral("User history"),
                          QStringLiteral("Change"), QStringLiteral("Kind")}));
    const auto shown = [grid](int row, int column) {
        return grid->index(row, column).data().toString();
    };
    // Of the 103 changes the newest hundred are 4 to 103, shown with the oldest on top. The
    // foreign change of 1000 was inserted last, so without the filter by account it would stand in
    // row 99 instead of 103.
    QCOMPARE(shown(0, changeColumn), QStringLiteral("4"));
    QCOMPARE(shown(99, changeColumn), QStringLiteral("103"));
    QCOMPARE(shown(0, userTimeColumn), QStringLiteral("2026-01-02 03:04:05"));
    // Changes 4 to 8 carry the kinds blank, s, i, d, x.
    const QStringList expectedKinds = {QString(), messageText(msg::Bonus),
                                       messageText(msg::Increase), messageText(msg::Decrease),
                                       QStringLiteral("x")};
    for (int row = 0; row < 5; ++row)
        QCOMPARE(shown(row, kindColumn), expectedKinds[row]);
    // The wallet opens with the newest operation, the last row, as the current one.
    QCOMPARE(form->balanceHistoryView->currentIndex().row(), 99);
}

void TestWallet::walletSpeaksTheChosenLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("captions"); // operations, then the shown columns
    QTest::newRow("English") << 0
                             << QStringList{"Last operations (max count: 100)", "Server history",
                                            "User history", "Change", "Kind"};
    QTest::newRow("Russian") << 2
                             << QStringList{"Последние операции (не более 100)", "Время сервера",
                                            "Время пользователя", "Изменение", "Вид"};
}

void TestWallet::walletSpeaksTheChosenLanguage()
{
    QFETCH(int, language);
    QFETCH(QStringList, captions);
    setLanguageIndex(language);
    m_db->exec(QStringLiteral("insert into TQ_balance_history"
                              "(CID, EID, ServerDateTime, UserDateTime, `Change`, Kind) "
                              "values (:c, 0, NOW(), NOW(), 5, 'i')"),
               {{QStringLiteral(":c"), m_userId}});

    auto form = showWallet();
    QCOMPARE(form->windowTitle(), messageText(msg::Wallet));
    QCOMPARE(form->labelAccountRec->text(), messageText(msg::Account));
    // The label above the grid goes first and the visible headers follow in column order, matching
    // the layout of the captions in the table.
    QStringList shown{form->labelOperationCount->text()};
    QAbstractItemModel* grid = form->balanceHistoryView->model();
    for (int column = 0; column < grid->columnCount(); ++column)
        if (!form->balanceHistoryView->isColumnHidden(column))
            shown << grid->headerData(column, Qt::Horizontal).toString();
    QCOMPARE(shown, captions);
    QCOMPARE(form->buttonAddBalance->toolTip(), messageText(msg::TipAddBalance));
}

void TestWallet::addBalanceEndsWallet()
{
    auto form = showWallet();
    // The opening balance of 40 has no history row behind it, so a new account shows an empty
    // grid.
    QCOMPARE(form->balanceHistoryView->model()->rowCount(), 0);
    QTest::mouseClick(form->buttonAddBalance, Qt::LeftButton);
    // The wallet does not open the payment window itself. It closes with a result code of its own,
    // from which its caller can tell this button from an ordinary close.
    QCOMPARE(form->result(), int(WalletWindow::AddBalance));
}

void TestWallet::paidOrderShowsInWallet()
{
    setLanguageIndex(1);
    auto payment = showPayment();
    payment->paymentAmountEdit->setValue(12.5);
    QTest::mouseClick(payment->buttonOk, Qt::LeftButton);
    QCOMPARE(m_launcher.opened.size(), 1);
    // The launcher's text ends in a bar that is not part of the address, so only the part before
    // it is requested.
    const QString page = m_launcher.opened.first().section(QLatin1Char('|'), 0, 0);
    const QString externalId =
        QRegularExpression(QStringLiteral("ExternalId=(F[0-9]+)")).match(page).captured(1);

    QCOMPARE(httpGet(page).status, 200L);
    HttpRequest tampered;
    tampered.url = page;
    // The page compares the price in the address with the stored order: the same order id with a
    // hundred times the price is answered with 422, not with a payment form.
    tampered.url.replace(QStringLiteral("price=1250"), QStringLiteral("price=125000"));
    QCOMPARE(httpSend(tampered).status, 422L);
    HttpRequest pay;
    pay.method = "POST";
    pay.url = m_paymentPage.baseUrl() + QStringLiteral("/pulpal.php");
    pay.headers << "Content-Type: application/x-www-form-urlencoded";
    pay.body = "ExternalId=" + externalId.toLatin1() + "&price=1250";
    QCOMPARE(httpSend(pay).status, 200L);
    // An order is paid once.
    QCOMPARE(httpSend(pay).status, 409L);

    // 12.50 AZN at one unit per manat: 12.5 rounds to 12.
    auto wallet = showWallet();
    // 40 + 12 = 52. The refused second payment would have made it 64, and a tie rounded up would
    // have made it 53.
    QCOMPARE(wallet->labelBalance->text(), QStringLiteral("52"));
    QAbstractItemModel* grid = wallet->balanceHistoryView->model();
    QCOMPARE(grid->rowCount(), 1);
    const DataSetModel* rows = wallet->history;
    // value() gives the stored field, here the letter 'i', while data() on the grid gives the text
    // for the user. Checking both shows that the kind is translated only for display.
    QCOMPARE(rows->value(0, QStringLiteral("Change")).toInt(), 12);
    QCOMPARE(rows->value(0, QStringLiteral("Kind")).toString(), QStringLiteral("i"));
    QCOMPARE(grid->index(0, rows->fieldIndex(QStringLiteral("Kind"))).data().toString(),
             messageText(msg::Increase));
}

// The windows under test need a QApplication, which QTEST_MAIN creates when Qt Widgets is in use.
// The .moc file is included below because the Q_OBJECT class is defined in a .cpp file and not in
// a header.
QTEST_MAIN(TestWallet)
#include "tst_wallet.moc"
