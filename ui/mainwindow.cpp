#include "mainwindow.h"

#include "anchors.h"
#include "button.h"
#include "dialogs.h"
#include "fonts.h"
#include "framepacer.h"
#include "largetype.h"
#include "onelinefield.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QPointer>
#include <QStatusBar>

namespace {

using plat::Anchor;
using plat::Face;

constexpr QSize DesignClient(980, 728);
const QColor WindowColour(254, 255, 225);
const QColor Navy(0, 0, 128);
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor Fuchsia(255, 0, 255);

QString rgb(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// Text colour of a control and, through palette propagation, of the
// children that take their font from it.
void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(role, colour);
    w->setPalette(p);
}

// A control that takes its font and text colour from its group. Spelt out
// per control: a group box with a style sheet does not pass its own on.
void takeParentLook(QWidget *w)
{
    QWidget *parent = w->parentWidget();
    w->setFont(parent->font());
    setTextColour(w, parent->palette().color(QPalette::WindowText));
}

enum class Border { Default, Flat, None };

// Background, text colour and border of a box, through a style sheet so the
// platform style cannot repaint them.
void setBoxLook(QWidget *w, const char *kind, const QColor &background, const QColor &text,
                Border border)
{
    QString css = QStringLiteral("%1 { background-color: %2; color: %3;")
                      .arg(QLatin1String(kind), rgb(background), rgb(text));
    if (border == Border::Flat)
        css += QStringLiteral(" border: 1px solid rgb(128, 128, 128);");
    else if (border == Border::None)
        css += QStringLiteral(" border: none;");
    css += QStringLiteral(" }");
    w->setStyleSheet(css);
}

// The small two-state glyphs beside the captions of the two image buttons.
QIcon glyph(bool start)
{
    QIcon icon;
    for (const bool enabled : {true, false}) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = enabled ? (start ? QColor(0, 150, 0) : QColor(0, 0, 160))
                                   : QColor(160, 160, 160);
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        if (start) {
            const QPointF play[] = {{4, 2}, {14, 8}, {4, 14}};
            p.drawPolygon(play, 3);
        } else {
            p.drawRect(2, 2, 12, 12);
            p.setBrush(enabled ? QColor(255, 255, 255) : QColor(230, 230, 230));
            p.drawRect(4, 3, 8, 5);
            p.drawRect(5, 10, 6, 4);
        }
        p.end();
        icon.addPixmap(pm, enabled ? QIcon::Normal : QIcon::Disabled);
    }
    return icon;
}

QLabel *makeLabel(QWidget *parent, const QString &caption)
{
    auto *label = new QLabel(caption, parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Labels size themselves to their caption; the design size is the least.
QRect autoSized(const QLabel *label, QRect design)
{
    const QSize hint = label->sizeHint();
    design.setWidth(std::max(design.width(), hint.width()));
    design.setHeight(std::max(design.height(), hint.height()));
    return design;
}

// The caption sits on the frame's top line, as group boxes on the design do.
// The CJK faces' lines are taller than their characters; raised by that
// slack, the characters sit astride the line and clear of a control placed
// right below the caption (Memo3 starts 16 px down under a 16 px caption).
const QString GroupBoxLook = QStringLiteral(
    "QGroupBox { border: 1px solid rgb(160, 160, 160); margin-top: 0.5em; }"
    "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
    " left: 8px; top: -4px; padding: 0 2px; }");

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form1"));
    resize(DesignClient);
    setWindowTitle(QStringLiteral("欢迎使用抽奖平台!"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, WindowColour);
    setPalette(p);
    setTextColour(this, Navy);
    setFont(plat::designFont(Face::Song, 13));

    buildControls();
    m_session = std::make_unique<draw::DrawSession>(*Memo1, ParticipantLines, *Timer1, m_results);
    followDraw();
    followResults();
    wireHandlers();
    // A rolling draw changes the displays a hundred times a second; the
    // screen shows sixty or so frames, and one painting pass each is enough.
    new plat::FramePacer(this);
    FormCreate();
}

TForm1::~TForm1()
{
    // Its worker is stopped and waited for while the controls still stand.
    m_session.reset();
}

void TForm1::buildControls()
{
    auto *layout = new plat::AnchorLayout(this, DesignClient);
    const plat::Anchors leftTopBottom{Anchor::Left, Anchor::Top, Anchor::Bottom};
    const plat::Anchors bottom{Anchor::Bottom};

    // The arrows' boxes are lower than a line of their 53 px face: centred,
    // the glyphs fit where top-aligned ones were cut off at the bottom.
    Label16 = makeLabel(this, QStringLiteral("->"));
    Label16->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label16->setObjectName(QStringLiteral("Label16"));
    Label16->setFont(plat::designFont(Face::Song, 53, true));
    setTextColour(Label16, Red);
    layout->add(Label16, {312, 320, 57, 49});

    Label17 = makeLabel(this, QStringLiteral("->"));
    Label17->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label17->setObjectName(QStringLiteral("Label17"));
    Label17->setFont(plat::designFont(Face::Song, 53, true));
    setTextColour(Label17, Red);
    layout->add(Label17, {672, 320, 57, 49});

    // The draw group in the middle.
    GroupBox2 = new QGroupBox(QStringLiteral("抽奖信息"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFont(plat::designFont(Face::Song, 16));
    setTextColour(GroupBox2, Navy);
    GroupBox2->setStyleSheet(GroupBoxLook);
    layout->add(GroupBox2, {376, 80, 289, 624}, leftTopBottom);
    auto *drawLayout = new plat::AnchorLayout(GroupBox2, {289, 624});

    Label1 = makeLabel(GroupBox2, QStringLiteral("抽取"));
    Label1->setObjectName(QStringLiteral("Label1"));
    takeParentLook(Label1);
    drawLayout->add(Label1, autoSized(Label1, {192, 32, 32, 16}));
    Label2 = makeLabel(GroupBox2, QStringLiteral("名"));
    Label2->setObjectName(QStringLiteral("Label2"));
    takeParentLook(Label2);
    drawLayout->add(Label2, autoSized(Label2, {270, 32, 16, 16}));
    Label3 = makeLabel(GroupBox2, QStringLiteral("抽奖间隔"));
    Label3->setObjectName(QStringLiteral("Label3"));
    takeParentLook(Label3);
    drawLayout->add(Label3, autoSized(Label3, {124, 569, 64, 16}), bottom);
    Label4 = makeLabel(GroupBox2, QStringLiteral("秒"));
    Label4->setObjectName(QStringLiteral("Label4"));
    takeParentLook(Label4);
    drawLayout->add(Label4, autoSized(Label4, {241, 568, 16, 16}), bottom);

    ComboBox1 = new QComboBox(GroupBox2);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    takeParentLook(ComboBox1);
    ComboBox1->setEditable(true);
    // Enter must not add the typed text to the items.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    auto *itemView = new QListView(ComboBox1);
    itemView->setStyleSheet(QStringLiteral("QListView::item { height: 16px; }"));
    ComboBox1->setView(itemView);
    ComboBox1->addItems({QStringLiteral("一等奖"), QStringLiteral("二等奖"), QStringLiteral("三等奖"),
                         QStringLiteral("四等奖"), QStringLiteral("五等奖"), QStringLiteral("参与奖"),
                         QStringLiteral("服务奖"), QStringLiteral("明星奖"), QStringLiteral("幸运奖"),
                         QStringLiteral("项目一"), QStringLiteral("项目二"), QStringLiteral("项目三"),
                         QStringLiteral("其它项目"), QStringLiteral("第一次"), QStringLiteral("第二次"),
                         QStringLiteral("第三次"), QStringLiteral("第四次"), QStringLiteral("第五次")});
    ComboBox1->lineEdit()->setFont(ComboBox1->font());
    itemView->setFont(ComboBox1->font());
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setEditText(QStringLiteral("选择奖项设置"));
    {
        QPalette cp = ComboBox1->palette();
        cp.setColor(QPalette::Base, Qt::white);
        ComboBox1->setPalette(cp);
    }
    drawLayout->add(ComboBox1, {32, 24, 145, 24});
    plat::keepFirstLineOnly(ComboBox1->lineEdit());

    Edit1 = new QLineEdit(QStringLiteral("1"), GroupBox2);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    takeParentLook(Edit1);
    setBoxLook(Edit1, "QLineEdit", Qt::white, Navy, Border::Flat);
    drawLayout->add(Edit1, {229, 26, 38, 22});
    plat::keepFirstLineOnly(Edit1);

    BitBtn2 = new plat::Button(QStringLiteral("开始抽奖"), GroupBox2);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    takeParentLook(BitBtn2);
    BitBtn2->setIcon(glyph(true));
    drawLayout->add(BitBtn2, {28, 591, 249, 32}, bottom);

    Memo2 = new plat::LogMemo(GroupBox2);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setFont(plat::designFont(Face::Song, 43));
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBoxLook(Memo2, "QAbstractScrollArea", QColor(238, 244, 253), Fuchsia, Border::Flat);
    drawLayout->add(Memo2, {16, 56, 265, 505}, leftTopBottom);

    // Its names change a hundred times a second, in type too large for
    // Qt to keep.
    Edit2 = new plat::LargeLineEdit(GroupBox2);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setFont(plat::designFont(Face::Song, 43));
    setBoxLook(Edit2, "QLineEdit", QColor(238, 244, 253), Red, Border::None);
    drawLayout->add(Edit2, {17, 232, 263, 41});
    Edit2->raise(); // it lies over the middle of the rolling list
    plat::keepFirstLineOnly(Edit2);

    cb_Vorn = new QCheckBox(QStringLiteral("自动抽奖"), GroupBox2);
    cb_Vorn->setObjectName(QStringLiteral("cb_Vorn"));
    takeParentLook(cb_Vorn);
    drawLayout->add(cb_Vorn, {22, 568, 97, 17}, bottom);

    Edit3 = new QLineEdit(QStringLiteral("10"), GroupBox2);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    takeParentLook(Edit3);
    drawLayout->add(Edit3, {202, 563, 33, 24}, bottom);
    plat::keepFirstLineOnly(Edit3);

    // The results group on the right.
    GroupBox3 = new QGroupBox(QStringLiteral("抽奖结果"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setFont(plat::designFont(Face::Song, 16));
    setTextColour(GroupBox3, Navy);
    GroupBox3->setStyleSheet(GroupBoxLook);
    layout->add(GroupBox3, {728, 88, 281, 618}, leftTopBottom);
    auto *resultLayout = new plat::AnchorLayout(GroupBox3, {281, 618});

    Memo3 = new plat::Memo(GroupBox3);
    Memo3->setObjectName(QStringLiteral("Memo3"));
    Memo3->setReadOnly(true);
    Memo3->setFont(plat::designFont(Face::Song, 40));
    Memo3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo3->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBoxLook(Memo3, "QPlainTextEdit", QColor(255, 255, 236), Red, Border::Flat);
    resultLayout->add(Memo3, {8, 16, 265, 554}, leftTopBottom);

    BitBtn3 = new plat::Button(QStringLiteral("保存抽奖结果(&S)"), GroupBox3);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    takeParentLook(BitBtn3);
    BitBtn3->setIcon(glyph(false));
    resultLayout->add(BitBtn3, {8, 577, 153, 32}, bottom);

    Button5 = new plat::Button(QStringLiteral("删除一行"), GroupBox3);
    Button5->setObjectName(QStringLiteral("Button5"));
    takeParentLook(Button5);
    resultLayout->add(Button5, {168, 576, 75, 33}, {Anchor::Left, Anchor::Right, Anchor::Bottom});

    Button2 = new plat::Button(QStringLiteral("抽奖"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    layout->add(Button2, {312, 664, 75, 25});
    Button2->setVisible(false);

    title = new QLineEdit(QStringLiteral("欢迎使用抽奖平台!"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(plat::designFont(Face::Zhongsong, 47, true));
    setBoxLook(title, "QLineEdit", QColor(255, 255, 128), Red, Border::None);
    layout->add(title, {312, 8, 673, 57}, {Anchor::Left, Anchor::Top, Anchor::Right});
    plat::keepFirstLineOnly(title);
    // Its text can be dragged into the participant box, as Memo4's can;
    // a stock field lets nothing be dragged out by default.
    title->setDragEnabled(true);

    // The participants on the left.
    GroupBox1 = new QGroupBox(QStringLiteral("参与用户"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(plat::designFont(Face::Song, 17));
    setTextColour(GroupBox1, Navy);
    GroupBox1->setStyleSheet(GroupBoxLook);
    auto *participantLayout = new plat::AnchorLayout(GroupBox1, {305, 709});

    // A box built for long lists: a million entries load and edit at once.
    Memo1 = new plat::ListMemo(GroupBox1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    QFont listFont = plat::designFont(Face::Song, 44);
    Memo1->setFont(listFont);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setBoxLook(Memo1, "QAbstractScrollArea", QColor(255, 251, 251), Blue, Border::Flat);
    Memo1->setText(QStringLiteral("13800138000\n13912345678\n13688886666\n15012340001\n"
                                  "15899990002\n18611112222\n18733334444\n13566667777"));
    Memo1->attachMirror(&ParticipantLines);
    participantLayout->add(Memo1, {8, 88, 289, 611}, leftTopBottom);

    Button1 = new plat::Button(QStringLiteral("导入(&E)"), GroupBox1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFont(plat::designFont(Face::Song, 16));
    setTextColour(Button1, Green);
    participantLayout->add(Button1, {16, 24, 81, 25});

    Button3 = new plat::Button(QStringLiteral("退出(&X)"), GroupBox1);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setFont(plat::designFont(Face::Song, 16));
    setTextColour(Button3, Red);
    participantLayout->add(Button3, {208, 24, 89, 25});

    Memo4 = new plat::Memo(GroupBox1);
    Memo4->setObjectName(QStringLiteral("Memo4"));
    Memo4->setFont(plat::designFont(Face::Song, 13));
    Memo4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo4->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo4->document()->setDocumentMargin(0);
    setBoxLook(Memo4, "QPlainTextEdit", WindowColour, Red, Border::None);
    Memo4->setText(QStringLiteral("参与用户可以 手动输入 也可以从 文件里导入."));
    participantLayout->add(Memo4, {16, 64, 281, 17});

    Button4 = new plat::Button(QStringLiteral("清除项目(C)"), GroupBox1);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setFont(plat::designFont(Face::Song, 16));
    setTextColour(Button4, Navy);
    participantLayout->add(Button4, {104, 24, 97, 25});

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    const QString panels[] = {QStringLiteral("本软件供活动现场抽奖使用，结果以现场公布为准"),
                              QStringLiteral("技术支持：抽奖平台开发组 raffle@example.com"),
                              QStringLiteral("点击标题和框框 可以更改")};
    const int widths[] = {300, 340, 50};
    for (int k = 0; k < 3; ++k) {
        auto *panel = new QLabel(panels[k], StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(k + 1));
        panel->setMinimumWidth(widths[k]);
        // The last panel runs to the right edge; the others keep their widths.
        if (k < 2)
            panel->setFixedWidth(widths[k]);
        StatusBar1->addWidget(panel, k < 2 ? 0 : 1);
    }
    // Shown while the journal cannot write. The status bar rather than a
    // message box, which would stop a rolling draw in front of the audience,
    // or the window title, which a full-screen window never shows.
    JournalSign = new QLabel(QStringLiteral("抽奖记录暂停：无法写入磁盘，下次记录时自动重试"), StatusBar1);
    JournalSign->setObjectName(QStringLiteral("JournalSign"));
    setTextColour(JournalSign, Red);
    JournalSign->hide();
    StatusBar1->addPermanentWidget(JournalSign);
    // The bar keeps a few pixels above and below its panels; in the design's
    // 19 px that leaves too little for a line of the CJK face, whose lower
    // strokes were cut off. The panels take the bar's whole height.
    if (QLayout *bar = StatusBar1->layout()) {
        for (int i = 0; i < bar->count(); ++i)
            if (QSpacerItem *gap = bar->itemAt(i)->spacerItem())
                gap->changeSize(0, 0);
        bar->invalidate();
    }

    // Docked last: the status bar takes the bottom edge, then the
    // participant group the full remaining height at the left.
    layout->dock(StatusBar1, plat::Dock::Bottom, 19);
    layout->dock(GroupBox1, plat::Dock::Left, 305);

    SaveDialog1 = new plat::FileDialog(this, plat::FileDialog::Kind::Save);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setDefaultExt(QStringLiteral(".txt"));
    SaveDialog1->setFilter(QStringLiteral("文本文件|*.txt|所有文件|*.*"));

    Timer1 = new plat::IntervalTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setEnabled(false);
    Timer1->setInterval(20000);

    opfile = new plat::FileDialog(this, plat::FileDialog::Kind::Open);
    opfile->setObjectName(QStringLiteral("opfile"));
    opfile->setFilter(QStringLiteral("文本文件(*.txt)|*.txt|文本文件(*.text)|*.text|Excel 工作簿(*.xlsx)|*.xlsx"));
}

template <typename Sender, typename Signal, typename Handler>
void TForm1::on(Sender *sender, Signal signal, Handler handler)
{
    connect(sender, signal, this, [this, handler] { plat::guarded(this, [&] { (this->*handler)(); }); });
}

void TForm1::wireHandlers()
{
    // Connected after the design texts are in place: they raise no change events.
    on(title, &QLineEdit::textChanged, &TForm1::titleChange);
    on(Button3, &QPushButton::clicked, &TForm1::Button3Click);
    on(BitBtn2, &QPushButton::clicked, &TForm1::BitBtn2Click);
    on(Timer1, &plat::IntervalTimer::timeout, &TForm1::Timer1Timer);
    on(Edit3, &QLineEdit::textChanged, &TForm1::Edit3Change);
    on(Button2, &QPushButton::clicked, &TForm1::Button2Click);
    on(ComboBox1, &QComboBox::editTextChanged, &TForm1::ComboBox1Change);
    on(Button1, &QPushButton::clicked, &TForm1::Button1Click);
    on(opfile, &plat::FileDialog::canClose, &TForm1::opfileCanClose);
    on(Button4, &QPushButton::clicked, &TForm1::Button4Click);
    // activated carries every choice the operator makes, by mouse, wheel or
    // arrow keys, also of the item already shown.
    connect(ComboBox1, &QComboBox::activated, this, [this] {
        if (!m_prizeTextCommitInFlight)
            plat::guarded(this, [this] { ComboBox1Select(); });
    });
    ComboBox1->lineEdit()->installEventFilter(this);
    ComboBox1->installEventFilter(this);
    // After the list's own popup filter, so this one sees its keys first.
    ComboBox1->view()->installEventFilter(this);
    on(Button5, &QPushButton::clicked, &TForm1::Button5Click);
    on(BitBtn3, &QPushButton::clicked, &TForm1::BitBtn3Click);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's list acts on Enter already when the key is offered as a possible
    // shortcut, before it arrives as a key press; both pass through here.
    if (watched == ComboBox1->view() && !m_prizeListKeyInFlight
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
        return PrizeListKeyPress(static_cast<QKeyEvent *>(event));
    if (m_prizeTextCommitInFlight || (watched != ComboBox1 && watched != ComboBox1->lineEdit()))
        return QWidget::eventFilter(watched, event);

    bool commitsText = event->type() == QEvent::FocusOut;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString typed = enter ? QStringLiteral("\r") : key->text();
        if (typed.size() == 1)
            plat::guarded(this, [&] { ComboBox1KeyPress(typed.front()); });
        commitsText = enter;
    }
    if (commitsText) {
        // When Enter is pressed or focus leaves, Qt reports a typed text that
        // matches an item as that item chosen. Nobody chose it with the mouse
        // or the arrow keys, and Enter has made its own append: the event
        // still reaches the box, but that report is not appended.
        m_prizeTextCommitInFlight = true;
        QCoreApplication::sendEvent(watched, event);
        m_prizeTextCommitInFlight = false;
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// The row the dropped-down list highlights, or -1.
int highlightedRow(const QAbstractItemView *list)
{
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}
} // namespace

bool TForm1::PrizeListKeyPress(QKeyEvent *key)
{
    // Qt's dropped-down list only highlights the item a key steps onto, and
    // chooses it when Enter closes the list. Here every item a key steps
    // onto is chosen at once and entered in the results, as it is with the
    // list closed; the Enter that closes the list then enters nothing more
    // unless it changes the choice (to an item the mouse pointed at).
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->type() == QEvent::ShortcutOverride && !enter)
        return false;
    QAbstractItemView *list = ComboBox1->view();
    const int rowBefore = highlightedRow(list);
    if (rowBefore < 0) {
        // Nothing is highlighted, yet Qt keeps the first item current: Down
        // would step past it, Up and Home stay put, Enter would choose it.
        // From nowhere, those steps land on the first item, and Enter just
        // closes the list.
        if (enter) {
            ComboBox1->hidePopup();
            key->accept();
            return true;
        }
        const int k = key->key();
        if (k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_Home || k == Qt::Key_PageUp)
            list->selectionModel()->clearCurrentIndex();
    }
    const int chosenBefore = ComboBox1->currentIndex();

    m_prizeListKeyInFlight = true;
    const bool commitWas = m_prizeTextCommitInFlight;
    if (enter)
        m_prizeTextCommitInFlight = true; // its report of the choice is not appended
    QCoreApplication::sendEvent(list, key);
    m_prizeTextCommitInFlight = commitWas;
    m_prizeListKeyInFlight = false;

    if (enter) {
        if (ComboBox1->currentIndex() != chosenBefore && ComboBox1->currentIndex() >= 0)
            plat::guarded(this, [this] { ComboBox1Select(); });
    } else if (list->isVisible()) {
        // A step highlights the item it lands on; other keys highlight nothing new.
        const int rowNow = highlightedRow(list);
        if (rowNow >= 0 && rowNow != rowBefore && rowNow != ComboBox1->currentIndex()) {
            ComboBox1->setCurrentIndex(rowNow);
            plat::guarded(this, [this] { ComboBox1Select(); });
        }
    }
    // Delivered, to the list's parents too if the list left it: not again.
    if (key->type() == QEvent::KeyPress)
        key->accept();
    return true;
}

void TForm1::FormCreate()
{
    // A borderless window over the whole primary screen; the anchors then
    // stretch the layout to it.
    setWindowFlag(Qt::FramelessWindowHint, true);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(QPoint(0, 0), DesignClient);
    setGeometry(area);
    // Asked for as full screen too: a window manager keeps a merely maximised
    // window off its panels, and the audience should see nothing but the draw.
    setWindowState(windowState() | Qt::WindowFullScreen);
}

void TForm1::setJournal(journal::DrawJournal *journal)
{
    if (m_journal)
        m_journal->setStateListener({});
    m_journal = journal;
    m_session->setJournal(journal);
    JournalSign->hide();
    if (!m_journal)
        return;
    // Called on the journal's thread: the sign changes on this one. The call
    // goes through the application, which outlives the window; the guard is
    // read on this thread only, so a window already gone is simply skipped.
    m_journal->setStateListener([window = QPointer<TForm1>(this)](bool writing) {
        QMetaObject::invokeMethod(
            qApp,
            [window, writing] {
                if (window)
                    window->JournalSign->setVisible(!writing);
            },
            Qt::QueuedConnection);
    });
}

void TForm1::titleChange()
{
    setWindowTitle(title->text());
}

void TForm1::Button3Click()
{
    close();
}

void TForm1::ComboBox1Change() {}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A rolling worker is stopped and waited for before the window goes.
    m_session->end();
    QWidget::closeEvent(event);
}
