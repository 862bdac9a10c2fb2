#include "ui/mainwindow.h"

#include "platform/widgets/anchors.h"
#include "platform/widgets/button.h"
#include "platform/widgets/dialogs.h"
#include "platform/widgets/fonts.h"
#include "platform/widgets/framepacer.h"
#include "platform/widgets/largetype.h"
#include "platform/widgets/onelinefield.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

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

// Background, text colour and border of a box, as a style sheet so the
// platform style cannot repaint them.
QString boxLook(const char *kind, const QColor &background, const QColor &text, Border border)
{
    QString css = QStringLiteral("%1 { background-color: %2; color: %3;")
                      .arg(QLatin1String(kind), rgb(background), rgb(text));
    if (border == Border::Flat)
        css += QStringLiteral(" border: 1px solid rgb(128, 128, 128);");
    else if (border == Border::None)
        css += QStringLiteral(" border: none;");
    css += QStringLiteral(" }");
    return css;
}

void setBoxLook(QWidget *w, const char *kind, const QColor &background, const QColor &text,
                Border border)
{
    w->setStyleSheet(boxLook(kind, background, text, border));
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
        const QColor ink =
            enabled ? (start ? QColor(0, 150, 0) : QColor(0, 0, 160)) : QColor(160, 160, 160);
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
// right below the caption (the results box starts 16 px down under a 16 px
// caption).
const QString GroupBoxLook =
    QStringLiteral("QGroupBox { border: 1px solid rgb(160, 160, 160); margin-top: 0.5em; }"
                   "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                   " left: 8px; top: -4px; padding: 0 2px; }");

} // namespace

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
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
    m_import = std::make_unique<ParticipantImport>();
    m_session = std::make_unique<draw::DrawSession>(m_participantPool, *m_drawTimer, m_results);
    followDraw();
    followResults();
    wireHandlers();
    followStage();
    // A rolling draw changes the displays a hundred times a second; the
    // screen shows sixty or so frames, and one painting pass each is enough.
    new plat::FramePacer(this);
    fillScreen();
}

MainWindow::~MainWindow()
{
    // A read still going is called off; its outcome is not shown.
    m_import.reset();
    // Its worker is stopped and waited for while the controls still stand.
    m_session.reset();
    // The pool goes before the box that shows it.
    m_participants->setDocument(nullptr);
    m_stage.reset();
}

void MainWindow::buildControls()
{
    auto *layout = new plat::AnchorLayout(this, DesignClient);
    const plat::Anchors leftTopBottom{Anchor::Left, Anchor::Top, Anchor::Bottom};
    const plat::Anchors bottom{Anchor::Bottom};

    // The arrows' boxes are lower than a line of their 53 px face: centred,
    // the glyphs fit where top-aligned ones were cut off at the bottom.
    m_leftArrow = makeLabel(this, QStringLiteral("->"));
    m_leftArrow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_leftArrow->setObjectName(QStringLiteral("Label16"));
    m_leftArrow->setFont(plat::designFont(Face::Song, 53, true));
    setTextColour(m_leftArrow, Red);
    layout->add(m_leftArrow, {312, 320, 57, 49});

    m_rightArrow = makeLabel(this, QStringLiteral("->"));
    m_rightArrow->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_rightArrow->setObjectName(QStringLiteral("Label17"));
    m_rightArrow->setFont(plat::designFont(Face::Song, 53, true));
    setTextColour(m_rightArrow, Red);
    layout->add(m_rightArrow, {672, 320, 57, 49});

    // The draw group in the middle.
    m_drawGroup = new QGroupBox(QStringLiteral("抽奖信息"), this);
    m_drawGroup->setObjectName(QStringLiteral("GroupBox2"));
    m_drawGroup->setFont(plat::designFont(Face::Song, 16));
    setTextColour(m_drawGroup, Navy);
    m_drawGroup->setStyleSheet(GroupBoxLook);
    layout->add(m_drawGroup, {376, 80, 289, 624}, leftTopBottom);
    auto *drawLayout = new plat::AnchorLayout(m_drawGroup, {289, 624});

    m_quotaLabel = makeLabel(m_drawGroup, QStringLiteral("抽取"));
    m_quotaLabel->setObjectName(QStringLiteral("Label1"));
    takeParentLook(m_quotaLabel);
    drawLayout->add(m_quotaLabel, autoSized(m_quotaLabel, {192, 32, 32, 16}));
    m_quotaUnitLabel = makeLabel(m_drawGroup, QStringLiteral("名"));
    m_quotaUnitLabel->setObjectName(QStringLiteral("Label2"));
    takeParentLook(m_quotaUnitLabel);
    drawLayout->add(m_quotaUnitLabel, autoSized(m_quotaUnitLabel, {270, 32, 16, 16}));
    m_intervalLabel = makeLabel(m_drawGroup, QStringLiteral("抽奖间隔"));
    m_intervalLabel->setObjectName(QStringLiteral("Label3"));
    takeParentLook(m_intervalLabel);
    drawLayout->add(m_intervalLabel, autoSized(m_intervalLabel, {124, 569, 64, 16}), bottom);
    m_intervalUnitLabel = makeLabel(m_drawGroup, QStringLiteral("秒"));
    m_intervalUnitLabel->setObjectName(QStringLiteral("Label4"));
    takeParentLook(m_intervalUnitLabel);
    drawLayout->add(m_intervalUnitLabel, autoSized(m_intervalUnitLabel, {241, 568, 16, 16}),
                    bottom);

    m_prizeSelector = new QComboBox(m_drawGroup);
    m_prizeSelector->setObjectName(QStringLiteral("ComboBox1"));
    takeParentLook(m_prizeSelector);
    m_prizeSelector->setEditable(true);
    // Enter must not add the typed text to the items.
    m_prizeSelector->setInsertPolicy(QComboBox::NoInsert);
    auto *itemView = new QListView(m_prizeSelector);
    itemView->setStyleSheet(QStringLiteral("QListView::item { height: 16px; }"));
    m_prizeSelector->setView(itemView);
    m_prizeSelector->addItems(
        {QStringLiteral("一等奖"), QStringLiteral("二等奖"), QStringLiteral("三等奖"),
         QStringLiteral("四等奖"), QStringLiteral("五等奖"), QStringLiteral("参与奖"),
         QStringLiteral("服务奖"), QStringLiteral("明星奖"), QStringLiteral("幸运奖"),
         QStringLiteral("项目一"), QStringLiteral("项目二"), QStringLiteral("项目三"),
         QStringLiteral("其它项目"), QStringLiteral("第一次"), QStringLiteral("第二次"),
         QStringLiteral("第三次"), QStringLiteral("第四次"), QStringLiteral("第五次")});
    m_prizeSelector->lineEdit()->setFont(m_prizeSelector->font());
    itemView->setFont(m_prizeSelector->font());
    m_prizeSelector->setCurrentIndex(-1);
    m_prizeSelector->setEditText(QStringLiteral("选择奖项设置"));
    {
        QPalette cp = m_prizeSelector->palette();
        cp.setColor(QPalette::Base, Qt::white);
        m_prizeSelector->setPalette(cp);
    }
    drawLayout->add(m_prizeSelector, {32, 24, 145, 24});
    plat::keepFirstLineOnly(m_prizeSelector->lineEdit());

    m_quotaField = new QLineEdit(QStringLiteral("1"), m_drawGroup);
    m_quotaField->setObjectName(QStringLiteral("Edit1"));
    takeParentLook(m_quotaField);
    setBoxLook(m_quotaField, "QLineEdit", Qt::white, Navy, Border::Flat);
    drawLayout->add(m_quotaField, {229, 26, 38, 22});
    plat::keepFirstLineOnly(m_quotaField);

    m_startButton = new plat::Button(QStringLiteral("开始抽奖"), m_drawGroup);
    m_startButton->setObjectName(QStringLiteral("BitBtn2"));
    takeParentLook(m_startButton);
    m_startButton->setIcon(glyph(true));
    drawLayout->add(m_startButton, {28, 591, 249, 32}, bottom);

    m_rollingList = new plat::LogMemo(m_drawGroup);
    m_rollingList->setObjectName(QStringLiteral("Memo2"));
    m_rollingList->setFont(plat::designFont(Face::Song, 43));
    m_rollingList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rollingList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBoxLook(m_rollingList, "QAbstractScrollArea", QColor(238, 244, 253), Fuchsia, Border::Flat);
    drawLayout->add(m_rollingList, {16, 56, 265, 505}, leftTopBottom);

    // Its names change a hundred times a second, in type too large for
    // Qt to keep.
    m_pickField = new plat::LargeLineEdit(m_drawGroup);
    m_pickField->setObjectName(QStringLiteral("Edit2"));
    m_pickField->setFont(plat::designFont(Face::Song, 43));
    setBoxLook(m_pickField, "QLineEdit", QColor(238, 244, 253), Red, Border::None);
    drawLayout->add(m_pickField, {17, 232, 263, 41});
    m_pickField->raise(); // it lies over the middle of the rolling list
    plat::keepFirstLineOnly(m_pickField);

    m_automaticBox = new QCheckBox(QStringLiteral("自动抽奖"), m_drawGroup);
    m_automaticBox->setObjectName(QStringLiteral("cb_Vorn"));
    takeParentLook(m_automaticBox);
    drawLayout->add(m_automaticBox, {22, 568, 97, 17}, bottom);

    m_intervalField = new QLineEdit(QStringLiteral("10"), m_drawGroup);
    m_intervalField->setObjectName(QStringLiteral("Edit3"));
    takeParentLook(m_intervalField);
    drawLayout->add(m_intervalField, {202, 563, 33, 24}, bottom);
    plat::keepFirstLineOnly(m_intervalField);

    // The results group on the right.
    m_resultsGroup = new QGroupBox(QStringLiteral("抽奖结果"), this);
    m_resultsGroup->setObjectName(QStringLiteral("GroupBox3"));
    m_resultsGroup->setFont(plat::designFont(Face::Song, 16));
    setTextColour(m_resultsGroup, Navy);
    m_resultsGroup->setStyleSheet(GroupBoxLook);
    layout->add(m_resultsGroup, {728, 88, 281, 618}, leftTopBottom);
    auto *resultLayout = new plat::AnchorLayout(m_resultsGroup, {281, 618});

    m_resultsBox = new plat::Memo(m_resultsGroup);
    m_resultsBox->setObjectName(QStringLiteral("Memo3"));
    m_resultsBox->setReadOnly(true);
    m_resultsBox->setFont(plat::designFont(Face::Song, 40));
    m_resultsBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_resultsBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBoxLook(m_resultsBox, "QPlainTextEdit", QColor(255, 255, 236), Red, Border::Flat);
    resultLayout->add(m_resultsBox, {8, 16, 265, 554}, leftTopBottom);

    m_saveButton = new plat::Button(QStringLiteral("保存抽奖结果(&S)"), m_resultsGroup);
    m_saveButton->setObjectName(QStringLiteral("BitBtn3"));
    takeParentLook(m_saveButton);
    m_saveButton->setIcon(glyph(false));
    resultLayout->add(m_saveButton, {8, 577, 153, 32}, bottom);

    m_deleteLineButton = new plat::Button(QStringLiteral("删除一行"), m_resultsGroup);
    m_deleteLineButton->setObjectName(QStringLiteral("Button5"));
    takeParentLook(m_deleteLineButton);
    resultLayout->add(m_deleteLineButton, {168, 576, 75, 33},
                      {Anchor::Left, Anchor::Right, Anchor::Bottom});

    m_stopRollingButton = new plat::Button(QStringLiteral("抽奖"), this);
    m_stopRollingButton->setObjectName(QStringLiteral("Button2"));
    layout->add(m_stopRollingButton, {312, 664, 75, 25});
    m_stopRollingButton->setVisible(false);

    m_titleField = new QLineEdit(QStringLiteral("欢迎使用抽奖平台!"), this);
    m_titleField->setObjectName(QStringLiteral("title"));
    m_titleField->setFont(plat::designFont(Face::Zhongsong, 47, true));
    setBoxLook(m_titleField, "QLineEdit", QColor(255, 255, 128), Red, Border::None);
    layout->add(m_titleField, {312, 8, 673, 57}, {Anchor::Left, Anchor::Top, Anchor::Right});
    plat::keepFirstLineOnly(m_titleField);
    // Its text can be dragged into the participant box, as the hint's can;
    // a stock field lets nothing be dragged out by default.
    m_titleField->setDragEnabled(true);

    // The participants on the left.
    m_participantsGroup = new QGroupBox(QStringLiteral("参与用户"), this);
    m_participantsGroup->setObjectName(QStringLiteral("GroupBox1"));
    m_participantsGroup->setFont(plat::designFont(Face::Song, 17));
    setTextColour(m_participantsGroup, Navy);
    m_participantsGroup->setStyleSheet(GroupBoxLook);
    auto *participantLayout = new plat::AnchorLayout(m_participantsGroup, {305, 709});

    // A box built for long lists: a million entries load and edit at once.
    m_participants = new plat::ListMemo(m_participantsGroup);
    m_participants->setObjectName(QStringLiteral("Memo1"));
    QFont listFont = plat::designFont(Face::Song, 44);
    m_participants->setFont(listFont);
    m_participants->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_participantsLook = boxLook("QAbstractScrollArea", QColor(255, 251, 251), Blue, Border::Flat);
    // Greyed, as a box that takes no typing looks on every desktop, while
    // the entries it still shows stay readable.
    m_participantsWaitingLook =
        boxLook("QAbstractScrollArea", QColor(232, 232, 232), Blue, Border::Flat);
    m_participants->setStyleSheet(m_participantsLook);
    m_participantPool.setText(QStringLiteral("13800138000\n13912345678\n13688886666\n15012340001\n"
                                             "15899990002\n18611112222\n18733334444\n13566667777"));
    m_participants->setDocument(&m_participantPool);
    participantLayout->add(m_participants, {8, 88, 289, 611}, leftTopBottom);

    m_importButton = new plat::Button(QStringLiteral("导入(&E)"), m_participantsGroup);
    m_importButton->setObjectName(QStringLiteral("Button1"));
    m_importButton->setFont(plat::designFont(Face::Song, 16));
    setTextColour(m_importButton, Green);
    participantLayout->add(m_importButton, {16, 24, 81, 25});

    m_exitButton = new plat::Button(QStringLiteral("退出(&X)"), m_participantsGroup);
    m_exitButton->setObjectName(QStringLiteral("Button3"));
    m_exitButton->setFont(plat::designFont(Face::Song, 16));
    setTextColour(m_exitButton, Red);
    participantLayout->add(m_exitButton, {208, 24, 89, 25});

    m_hintBox = new plat::Memo(m_participantsGroup);
    m_hintBox->setObjectName(QStringLiteral("Memo4"));
    m_hintBox->setFont(plat::designFont(Face::Song, 13));
    m_hintBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hintBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_hintBox->document()->setDocumentMargin(0);
    setBoxLook(m_hintBox, "QPlainTextEdit", WindowColour, Red, Border::None);
    m_hintBox->setText(QStringLiteral("参与用户可以 手动输入 也可以从 文件里导入."));
    participantLayout->add(m_hintBox, {16, 64, 281, 17});

    m_clearButton = new plat::Button(QStringLiteral("清除项目(C)"), m_participantsGroup);
    m_clearButton->setObjectName(QStringLiteral("Button4"));
    m_clearButton->setFont(plat::designFont(Face::Song, 16));
    setTextColour(m_clearButton, Navy);
    participantLayout->add(m_clearButton, {104, 24, 97, 25});

    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    const QString panels[] = {QStringLiteral("本软件供活动现场抽奖使用，结果以现场公布为准"),
                              QStringLiteral("技术支持：抽奖平台开发组 raffle@example.com"),
                              QStringLiteral("点击标题和框框 可以更改")};
    const int widths[] = {300, 340, 50};
    for (int k = 0; k < 3; ++k) {
        auto *panel = new QLabel(panels[k], m_statusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(k + 1));
        panel->setMinimumWidth(widths[k]);
        // The last panel runs to the right edge; the others keep their widths.
        if (k < 2)
            panel->setFixedWidth(widths[k]);
        m_statusBar->addWidget(panel, k < 2 ? 0 : 1);
    }
    // Shown while the journal cannot write. The status bar rather than a
    // message box, which would stop a rolling draw in front of the audience,
    // or the window title, which a full-screen window never shows.
    m_journalSign =
        new QLabel(QStringLiteral("抽奖记录暂停：无法写入磁盘，下次记录时自动重试"), m_statusBar);
    m_journalSign->setObjectName(QStringLiteral("JournalSign"));
    setTextColour(m_journalSign, Red);
    m_journalSign->hide();
    m_statusBar->addPermanentWidget(m_journalSign);
    // An import that takes a while shows here, where the operator looks for
    // it and the audience hardly notices it: a box over the window would
    // cover the draw they are watching.
    m_importProgress = new QWidget(m_statusBar);
    m_importProgress->setObjectName(QStringLiteral("ImportProgress"));
    auto *importRow = new QHBoxLayout(m_importProgress);
    importRow->setContentsMargins(0, 0, 0, 0);
    importRow->setSpacing(4);
    m_importLabel = new QLabel(m_importProgress);
    m_importLabel->setObjectName(QStringLiteral("ImportLabel"));
    importRow->addWidget(m_importLabel);
    m_importBar = new QProgressBar(m_importProgress);
    m_importBar->setObjectName(QStringLiteral("ImportBar"));
    m_importBar->setRange(0, 1000);
    m_importBar->setFixedWidth(160);
    m_importBar->setMaximumHeight(15);
    importRow->addWidget(m_importBar);
    m_importCancelButton = new plat::Button(QStringLiteral("取消"), m_importProgress);
    m_importCancelButton->setObjectName(QStringLiteral("ImportCancel"));
    m_importCancelButton->setMaximumHeight(17);
    // Clicking it must not take the focus from where the operator works.
    m_importCancelButton->setFocusPolicy(Qt::NoFocus);
    importRow->addWidget(m_importCancelButton);
    m_importProgress->hide();
    m_statusBar->addPermanentWidget(m_importProgress);
    // The bar keeps a few pixels above and below its panels; in the design's
    // 19 px that leaves too little for a line of the CJK face, whose lower
    // strokes were cut off. The panels take the bar's whole height.
    if (QLayout *bar = m_statusBar->layout()) {
        for (int i = 0; i < bar->count(); ++i)
            if (QSpacerItem *gap = bar->itemAt(i)->spacerItem())
                gap->changeSize(0, 0);
        bar->invalidate();
    }

    // Docked last: the status bar takes the bottom edge, then the
    // participant group the full remaining height at the left.
    layout->dock(m_statusBar, plat::Dock::Bottom, 19);
    layout->dock(m_participantsGroup, plat::Dock::Left, 305);

    m_saveDialog = new plat::FileDialog(this, plat::FileDialog::Kind::Save);
    m_saveDialog->setObjectName(QStringLiteral("SaveDialog1"));
    m_saveDialog->setDefaultExt(QStringLiteral(".txt"));
    // The text file stays the default; the workbook is for organisers who
    // arrange prizes and deliveries in a spreadsheet afterwards.
    m_saveDialog->setFilter(
        QStringLiteral("文本文件|*.txt|Excel 工作簿(*.xlsx)|*.xlsx|所有文件|*.*"));

    m_drawTimer = new plat::IntervalTimer(this);
    m_drawTimer->setObjectName(QStringLiteral("Timer1"));
    m_drawTimer->setEnabled(false);
    m_drawTimer->setInterval(20000);

    m_openDialog = new plat::FileDialog(this, plat::FileDialog::Kind::Open);
    m_openDialog->setObjectName(QStringLiteral("opfile"));
    m_openDialog->setFilter(QStringLiteral(
        "文本文件(*.txt)|*.txt|文本文件(*.text)|*.text|Excel 工作簿(*.xlsx)|*.xlsx"));

    // Esc calls an import off wherever the focus is in the window; at any
    // other time the key is left to the controls.
    m_importEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    m_importEscape->setEnabled(false);
    m_importTicker = new QTimer(this);
    m_importTicker->setInterval(50);
}

template <typename Sender, typename Signal, typename Handler>
void MainWindow::on(Sender *sender, Signal signal, Handler handler)
{
    connect(sender, signal, this,
            [this, handler] { plat::guarded(this, [&] { (this->*handler)(); }); });
}

template <typename Sender, typename Signal, typename Handler>
void MainWindow::onSetting(Sender *sender, Signal signal, Handler handler)
{
    // An edit by the operator, not the window showing the session's settings.
    connect(sender, signal, this, [this, handler] {
        if (!m_showingSettings)
            plat::guarded(this, [&] { (this->*handler)(); });
    });
}

void MainWindow::wireHandlers()
{
    // Connected after the design texts are in place: they raise no change events.
    on(m_titleField, &QLineEdit::textChanged, &MainWindow::onTitleEdited);
    on(m_exitButton, &QPushButton::clicked, &MainWindow::onExitClicked);
    on(m_startButton, &QPushButton::clicked, &MainWindow::onStartClicked);
    on(m_drawTimer, &plat::IntervalTimer::timeout, &MainWindow::onDrawTimerTick);
    onSetting(m_intervalField, &QLineEdit::textChanged, &MainWindow::onIntervalEdited);
    onSetting(m_quotaField, &QLineEdit::textChanged, &MainWindow::onQuotaEdited);
    onSetting(m_prizeSelector, &QComboBox::editTextChanged, &MainWindow::onPrizeEdited);
    onSetting(m_automaticBox, &QCheckBox::toggled, &MainWindow::onAutomaticToggled);
    on(m_stopRollingButton, &QPushButton::clicked, &MainWindow::onStopRollingClicked);
    on(m_importButton, &QPushButton::clicked, &MainWindow::onImportClicked);
    on(m_openDialog, &plat::FileDialog::canClose, &MainWindow::importChosenFile);
    on(m_importCancelButton, &QPushButton::clicked, &MainWindow::onImportCancelClicked);
    on(m_importEscape, &QShortcut::activated, &MainWindow::onImportCancelClicked);
    on(m_importTicker, &QTimer::timeout, &MainWindow::showImportProgress);
    on(m_clearButton, &QPushButton::clicked, &MainWindow::onClearClicked);
    // activated carries every choice the operator makes, by mouse, wheel or
    // arrow keys, also of the item already shown.
    connect(m_prizeSelector, &QComboBox::activated, this, [this] {
        if (!m_prizeTextCommitInFlight)
            plat::guarded(this, [this] { onPrizeChosen(); });
    });
    m_prizeSelector->lineEdit()->installEventFilter(this);
    m_prizeSelector->installEventFilter(this);
    // After the list's own popup filter, so this one sees its keys first.
    m_prizeSelector->view()->installEventFilter(this);
    on(m_deleteLineButton, &QPushButton::clicked, &MainWindow::onDeleteLineClicked);
    on(m_saveButton, &QPushButton::clicked, &MainWindow::onSaveClicked);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Qt's list acts on Enter already when the key is offered as a possible
    // shortcut, before it arrives as a key press; both pass through here.
    if (watched == m_prizeSelector->view() && !m_prizeListKeyInFlight &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride))
        return handlePrizeListKey(static_cast<QKeyEvent *>(event));
    if (m_prizeTextCommitInFlight ||
        (watched != m_prizeSelector && watched != m_prizeSelector->lineEdit()))
        return QWidget::eventFilter(watched, event);

    bool commitsText = event->type() == QEvent::FocusOut;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const QString typed = enter ? QStringLiteral("\r") : key->text();
        if (typed.size() == 1)
            plat::guarded(this, [&] { onPrizeKeyTyped(typed.front()); });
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

bool MainWindow::handlePrizeListKey(QKeyEvent *key)
{
    // Qt's dropped-down list only highlights the item a key steps onto, and
    // chooses it when Enter closes the list. Here every item a key steps
    // onto is chosen at once and entered in the results, as it is with the
    // list closed; the Enter that closes the list then enters nothing more
    // unless it changes the choice (to an item the mouse pointed at).
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (key->type() == QEvent::ShortcutOverride && !enter)
        return false;
    QAbstractItemView *list = m_prizeSelector->view();
    const int rowBefore = highlightedRow(list);
    if (rowBefore < 0) {
        // Nothing is highlighted, yet Qt keeps the first item current: Down
        // would step past it, Up and Home stay put, Enter would choose it.
        // From nowhere, those steps land on the first item, and Enter just
        // closes the list.
        if (enter) {
            m_prizeSelector->hidePopup();
            key->accept();
            return true;
        }
        const int k = key->key();
        if (k == Qt::Key_Down || k == Qt::Key_Up || k == Qt::Key_Home || k == Qt::Key_PageUp)
            list->selectionModel()->clearCurrentIndex();
    }
    const int chosenBefore = m_prizeSelector->currentIndex();

    m_prizeListKeyInFlight = true;
    const bool commitWas = m_prizeTextCommitInFlight;
    if (enter)
        m_prizeTextCommitInFlight = true; // its report of the choice is not appended
    QCoreApplication::sendEvent(list, key);
    m_prizeTextCommitInFlight = commitWas;
    m_prizeListKeyInFlight = false;

    if (enter) {
        if (m_prizeSelector->currentIndex() != chosenBefore && m_prizeSelector->currentIndex() >= 0)
            plat::guarded(this, [this] { onPrizeChosen(); });
    } else if (list->isVisible()) {
        // A step highlights the item it lands on; other keys highlight nothing new.
        const int rowNow = highlightedRow(list);
        if (rowNow >= 0 && rowNow != rowBefore && rowNow != m_prizeSelector->currentIndex()) {
            m_prizeSelector->setCurrentIndex(rowNow);
            plat::guarded(this, [this] { onPrizeChosen(); });
        }
    }
    // Delivered, to the list's parents too if the list left it: not again.
    if (key->type() == QEvent::KeyPress)
        key->accept();
    return true;
}

void MainWindow::fillScreen()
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

void MainWindow::setJournal(journal::DrawJournal *journal)
{
    if (m_journal) {
        m_journal->setStateListener({});
        m_journal->setListListener({});
    }
    m_journal = journal;
    m_session->setJournal(journal);
    m_fingerprints.clear();
    m_journalSign->hide();
    if (!m_journal)
        return;
    // Called on the journal's thread: the sign changes on this one. The call
    // goes through the application, which outlives the window; the guard is
    // read on this thread only, so a window already gone is simply skipped.
    m_journal->setStateListener([window = QPointer<MainWindow>(this)](bool writing) {
        QMetaObject::invokeMethod(
            qApp,
            [window, writing] {
                if (window)
                    window->m_journalSign->setVisible(!writing);
            },
            Qt::QueuedConnection);
    });
    // The same way: the stage shows each draw's fingerprint as the journal
    // records it, and none from a journal the window no longer writes to.
    m_journal->setListListener([window = QPointer<MainWindow>(this),
                                journal = m_journal](quint64 list, const QString &sha256) {
        QMetaObject::invokeMethod(
            qApp,
            [window, journal, list, sha256] {
                if (window && window->m_journal == journal)
                    window->listFingerprinted(list, sha256);
            },
            Qt::QueuedConnection);
    });
}

void MainWindow::onTitleEdited()
{
    setWindowTitle(m_titleField->text());
    if (m_stage)
        m_stage->setTitle(m_titleField->text());
}

void MainWindow::onExitClicked()
{
    close();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A rolling worker is stopped and waited for before the window goes;
    // an import is called off, and its thread ends at its next check.
    m_session->end();
    m_import->cancel();
    if (m_stage)
        m_stage->hide();
    QWidget::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Once this window is up, so that it is the one that has the keyboard.
    QMetaObject::invokeMethod(this, &MainWindow::placeStage, Qt::QueuedConnection);
}
