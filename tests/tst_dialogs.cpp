// The message box, the error box and the handler boundary that leads to it;
// Qt's own texts in them and in the edit menus, in Chinese.

#include "platform/core/errors.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/listmemo.h"
#include "platform/widgets/memo.h"
#include "platform/widgets/qttexts.h"
#include "tests/modalwatch.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <memory>

#include <stdexcept>

using namespace plat;

// Opens real message boxes and edit menus and compares what they show. Initialisation sets the
// program title and loads Qt's Chinese texts, on which the caption, button and menu checks depend.
// Since a modal box blocks its caller, the box tests create a ModalWatch first; its timer fires
// inside the box's own event loop, hands the open box to a callback, records it and closes it,
// after which the call returns and the record is compared. Menus are built and read without being
// opened.
class TestDialogs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void errorText_data();
    void errorText();
    void guardedShowsErrorBox_data();
    void guardedShowsErrorBox();
    void messageBox();
    void boxButtonInChinese_data();
    void boxButtonInChinese();
    void editMenusInChinese_data();
    void editMenusInChinese();
    void participantMenuAsStock_data();
    void participantMenuAsStock();

private:
    // Set once in initTestCase and compared with the caption of the boxes later.
    QString m_title;
};

void TestDialogs::initTestCase()
{
    m_title = QString::fromUtf8("抽奖测试");
    setProgramTitle(m_title);
    QCOMPARE(programTitle(), m_title);
    // As the program starts up, and loudly when the translation is not there.
    QVERIFY2(loadChineseQtTexts(),
             qPrintable(QStringLiteral("cannot load ") + chineseQtTextsFile()));
}

// The rows describe one rule: a stop is added when the last character's code is above that of the
// stop itself, 0x2E. So "/" (0x2F) gets one and "-" (0x2D) does not; quotes, brackets, spaces and
// line breaks lie below it. The Chinese full stop lies far above, so it gets a second one.
void TestDialogs::errorText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    const auto u = [](const char *utf8) { return QString::fromUtf8(utf8); };
    QTest::newRow("letter gets a stop") << u("abc") << u("abc.");
    QTest::newRow("digit gets a stop") << u("error 5") << u("error 5.");
    QTest::newRow("quote unchanged") << u("is 'y'") << u("is 'y'");
    QTest::newRow("slash, one above the stop") << u("a/") << u("a/.");
    QTest::newRow("stop unchanged") << u("abc.") << u("abc.");
    QTest::newRow("hyphen, one below the stop") << u("a-") << u("a-");
    QTest::newRow("space unchanged") << u("abc ") << u("abc ");
    QTest::newRow("bracket unchanged") << u("a)") << u("a)");
    QTest::newRow("exclamation unchanged") << u("a!") << u("a!");
    QTest::newRow("line break unchanged") << u("a\n") << u("a\n");
    QTest::newRow("empty unchanged") << u("") << u("");
    QTest::newRow("chinese gets a stop") << u("文件无法打开") << u("文件无法打开.");
    QTest::newRow("chinese full stop still gets one") << u("完毕。") << u("完毕。.");
}

void TestDialogs::errorText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(errorBoxText(message), shown);
}

void TestDialogs::guardedShowsErrorBox_data()
{
    // The kind picks what the guarded handler throws, as an exception itself cannot be put in a
    // table of values.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plat::Error")
        << 0 << QStringLiteral("'abc' is not a valid integer value.");
    QTest::newRow("plat::Error with a stop") << 1 << QStringLiteral("Text exceeds memo capacity.");
    // The text comes from what(), and it goes through the same full stop rule as the program's own
    // errors.
    QTest::newRow("std::exception") << 2 << QStringLiteral("disk full.");
}

void TestDialogs::guardedShowsErrorBox()
{
    QFETCH(int, kind);
    QFETCH(QString, shown);

    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Has to exist before the box opens: guarded does not return while the box is up, and without
    // the watch nobody would close it.
    ModalWatch watch;
    // Starts at -1, a count no box can have, so a callback that never ran cannot pass for a box
    // without buttons.
    int buttons = -1;
    bool hasOk = false;
    // The buttons are read here because the box is still open; the pointer must not be kept for
    // use after the call.
    watch.onBox = [&](QMessageBox *box) {
        buttons = int(box->buttons().size());
        hasOk = box->button(QMessageBox::Ok) != nullptr;
    };
    bool before = false;
    bool after = false;
    guarded(&window, [&] {
        before = true;
        if (kind == 0)
            throw Error(QStringLiteral("'abc' is not a valid integer value"));
        if (kind == 1)
            throw Error(QStringLiteral("Text exceeds memo capacity."));
        if (kind == 2)
            throw std::runtime_error("disk full");
        after = true;
    });

    // guarded returns only once the box has been closed.
    QVERIFY(before);
    // The throw ended the handler at once, and guarded swallowed the exception, or the test would
    // not have got this far.
    QVERIFY(!after);
    QCOMPARE(watch.seen().size(), 1);
    // A reference into the watch's own list, valid as long as no further box is recorded and the
    // list is not cleared.
    const SeenBox &box = watch.seen().constFirst();
    QCOMPARE(box.text, shown);
    QCOMPARE(box.caption, m_title);
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(buttons, 1);
    QVERIFY(hasOk);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestDialogs::messageBox()
{
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ModalWatch watch;
    int buttons = -1;
    bool hasOk = false;
    watch.onBox = [&](QMessageBox *box) {
        buttons = int(box->buttons().size());
        hasOk = box->button(QMessageBox::Ok) != nullptr;
    };
    // The last character, a full-width exclamation mark, is above the stop, so the error box rule
    // would have added one. That makes this text able to show that a message is left as it is.
    const QString text = QString::fromUtf8("抽奖完成！");
    showMessage(&window, text);

    QCOMPARE(watch.seen().size(), 1);
    const SeenBox &box = watch.seen().constFirst();
    QCOMPARE(box.text, text); // no full stop added to a message
    QCOMPARE(box.caption, m_title);
    QCOMPARE(box.icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, 1);
    QVERIFY(hasOk);
}

void TestDialogs::boxButtonInChinese_data()
{
    QTest::addColumn<bool>("error");
    QTest::newRow("message box") << false;
    QTest::newRow("error box") << true;
}

void TestDialogs::boxButtonInChinese()
{
    QFETCH(bool, error);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    ModalWatch watch;
    // Collects the texts of all buttons, so the comparison below fails for a wrong word and for an
    // extra button alike.
    QStringList buttons;
    watch.onBox = [&](QMessageBox *box) {
        for (const QAbstractButton *b : box->buttons())
            buttons << b->text();
    };
    if (error)
        guarded(&window, [] { throw Error(QStringLiteral("Cannot open file \"/x\". No such file")); });
    else
        showMessage(&window, QStringLiteral("保存完毕！"));
    QCOMPARE(watch.seen().size(), 1);
    QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
}

void TestDialogs::editMenusInChinese_data()
{
    QTest::addColumn<bool>("multiLine");
    QTest::newRow("one-line field") << false;
    QTest::newRow("multi-line box") << true;
}

void TestDialogs::editMenusInChinese()
{
    QFETCH(bool, multiLine);
    QWidget window;
    auto *field = new QLineEdit(QStringLiteral("一等奖"), &window);
    auto *box = new Memo(&window);
    box->setText(QStringLiteral("张三\n李四"));
    // The caller owns the menu. Declared after the window, it is destroyed first, before the field
    // or box it was made from.
    const std::unique_ptr<QMenu> menu(multiLine ? box->createStandardContextMenu()
                                                : field->createStandardContextMenu());
    QStringList shown;
    // Separators are left out and the text is cut at the tab, where Qt puts the shortcut: a text
    // of "A", tab, "Ctrl+Z" is compared as "A". The order of the entries still counts.
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            shown << action->text().section(u'\t', 0, 0); // without the shortcut
    QCOMPARE(shown, (QStringList{QStringLiteral("撤消(&U)"), QStringLiteral("重做(&R)"),
                                 QStringLiteral("剪切(&T)"), QStringLiteral("复制(&C)"),
                                 QStringLiteral("粘贴(&P)"), QStringLiteral("删除"),
                                 QStringLiteral("全选")}));
}

void TestDialogs::participantMenuAsStock_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("selection");
    QTest::newRow("editable, nothing selected") << false << false;
    QTest::newRow("editable, a selection") << false << true;
    QTest::newRow("read-only, a selection") << true << true;
}

void TestDialogs::participantMenuAsStock()
{
    // The participant box's menu offers what the stock box beside it does,
    // in the same words, with the same shortcuts, enabled alike.
    QFETCH(bool, readOnly);
    QFETCH(bool, selection);
    QWidget window;
    auto *stock = new Memo(&window);
    auto *participants = new ListMemo(&window);
    for (LineBox *box : std::initializer_list<LineBox *>{stock, participants})
        box->setText(QStringLiteral("张三\n李四\n"));
    stock->setReadOnly(readOnly);
    participants->setReadOnly(readOnly);
    if (selection) {
        stock->selectAll();
        participants->selectAll();
    }
    // Turns a menu into comparable lines. Unlike the test above it keeps the shortcut and the
    // separators, and marks disabled entries with " (off)", so grouping and state are compared as
    // well.
    const auto described = [](QMenu *menu) {
        QStringList items;
        for (const QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("--")
                                            : action->text() + QLatin1String(action->isEnabled() ? "" : " (off)"));
        return items;
    };
    // Built only after the read-only state and the selection are set, since these decide which
    // entries are enabled when the menu is made.
    const std::unique_ptr<QMenu> stockMenu(stock->createStandardContextMenu());
    const std::unique_ptr<QMenu> ownMenu(participants->createStandardContextMenu());
    // The stock menu serves as the expected value, so no wording is fixed here and the test holds
    // in whatever language Qt's texts are loaded.
    QCOMPARE(described(ownMenu.get()), described(stockMenu.get()));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
