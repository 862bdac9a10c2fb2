#pragma once

// The main window's design, row by row, as the window tests check it: every
// control with its kind, parent, text, place, anchors, font and colours.

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QSize>
#include <QString>

namespace windowdesign {

inline const QColor Navy(0, 0, 128);
inline const QColor Red(255, 0, 0);
inline const QColor Blue(0, 0, 255);
inline const QColor Green(0, 128, 0);
inline const QColor Fuchsia(255, 0, 255);
inline const QColor WindowColour(254, 255, 225);
inline constexpr QSize DesignClient(980, 728);

// One row of the window's design. `anchors` uses L, T, R, B; "<" and "_"
// mark controls docked to the left and bottom edges.
struct Design
{
    const char *name;
    const char *kind;
    const char *parent;
    QRect place;
    const char *anchors;
    const char *text;
    int px;
    bool bold;
    QColor ink;
    QColor paper;
};

// In the design's order, which is also the tab order within each parent.
inline const Design Controls[] = {
    {"Label16", "label", "Form1", {312, 320, 57, 49}, "LT", "->", 53, true, Red, {}},
    {"Label17", "label", "Form1", {672, 320, 57, 49}, "LT", "->", 53, true, Red, {}},
    {"GroupBox2", "group", "Form1", {376, 80, 289, 624}, "LTB", "抽奖信息", 16, false, Navy, {}},
    {"Label1", "autolabel", "GroupBox2", {192, 32, 32, 16}, "LT", "抽取", 16, false, Navy, {}},
    {"Label2", "autolabel", "GroupBox2", {270, 32, 16, 16}, "LT", "名", 16, false, Navy, {}},
    {"Label3", "autolabel", "GroupBox2", {124, 569, 64, 16}, "B", "抽奖间隔", 16, false, Navy, {}},
    {"Label4", "autolabel", "GroupBox2", {241, 568, 16, 16}, "B", "秒", 16, false, Navy, {}},
    {"ComboBox1", "combo", "GroupBox2", {32, 24, 145, 24}, "LT", "选择奖项设置", 16, false, Navy, Qt::white},
    {"Edit1", "edit", "GroupBox2", {229, 26, 38, 22}, "LT", "1", 16, false, Navy, {}},
    {"BitBtn2", "bitbtn", "GroupBox2", {28, 591, 249, 32}, "B", "开始抽奖", 16, false, Navy, {}},
    {"Memo2", "memo", "GroupBox2", {16, 56, 265, 505}, "LTB", "", 43, false, Fuchsia, {238, 244, 253}},
    {"Edit2", "edit", "GroupBox2", {17, 232, 263, 41}, "LT", "", 43, false, Red, {238, 244, 253}},
    {"cb_Vorn", "check", "GroupBox2", {22, 568, 97, 17}, "B", "自动抽奖", 16, false, Navy, {}},
    {"Edit3", "edit", "GroupBox2", {202, 563, 33, 24}, "B", "10", 16, false, Navy, {}},
    {"GroupBox3", "group", "Form1", {728, 88, 281, 618}, "LTB", "抽奖结果", 16, false, Navy, {}},
    {"Memo3", "memo", "GroupBox3", {8, 16, 265, 554}, "LTB", "", 40, false, Red, {255, 255, 236}},
    {"BitBtn3", "bitbtn", "GroupBox3", {8, 577, 153, 32}, "B", "保存抽奖结果(&S)", 16, false, Navy, {}},
    {"Button5", "button", "GroupBox3", {168, 576, 75, 33}, "LRB", "删除一行", 16, false, Navy, {}},
    {"Button2", "button", "Form1", {312, 664, 75, 25}, "LT", "抽奖", 13, false, Navy, {}},
    {"title", "edit", "Form1", {312, 8, 673, 57}, "LTR", "欢迎使用抽奖平台!", 47, true, Red, {255, 255, 128}},
    {"GroupBox1", "group", "Form1", {0, 0, 305, 709}, "<", "参与用户", 17, false, Navy, {}},
    {"Memo1", "memo", "GroupBox1", {8, 88, 289, 611}, "LTB", nullptr, 44, false, Blue, {255, 251, 251}},
    {"Button1", "button", "GroupBox1", {16, 24, 81, 25}, "LT", "导入(&E)", 16, false, Green, {}},
    {"Button3", "button", "GroupBox1", {208, 24, 89, 25}, "LT", "退出(&X)", 16, false, Red, {}},
    {"Memo4", "memo", "GroupBox1", {16, 64, 281, 17}, "LT", "参与用户可以 手动输入 也可以从 文件里导入.", 13, false, Red, WindowColour},
    {"Button4", "button", "GroupBox1", {104, 24, 97, 25}, "LT", "清除项目(C)", 16, false, Navy, {}},
    {"StatusBar1", "status", "Form1", {0, 709, 980, 19}, "_", nullptr, 0, false, {}, {}},
    {"SaveDialog1", "save", "Form1", {}, "", nullptr, 0, false, {}, {}},
    {"Timer1", "timer", "Form1", {}, "", nullptr, 0, false, {}, {}},
    {"opfile", "open", "Form1", {}, "", nullptr, 0, false, {}, {}},
};

inline const Design *design(const QString &name)
{
    for (const Design &d : Controls)
        if (QLatin1String(d.name) == name)
            return &d;
    return nullptr;
}

inline bool isWidgetKind(const char *kind)
{
    const QByteArray k(kind);
    return k != "save" && k != "open" && k != "timer";
}

// Where a control should be after its parent grew by `grow`, from where it
// was, by its anchors: an edge anchored on both sides stretches, one
// anchored only on the far side moves.
inline QRect anchoredMove(QRect before, const QByteArray &anchors, QSize grow)
{
    QRect r = before;
    const bool l = anchors.contains('L'), t = anchors.contains('T');
    const bool rt = anchors.contains('R'), b = anchors.contains('B');
    if (l && rt)
        r.setWidth(r.width() + grow.width());
    else if (rt)
        r.translate(grow.width(), 0);
    if (t && b)
        r.setHeight(r.height() + grow.height());
    else if (b)
        r.translate(0, grow.height());
    return r;
}

} // namespace windowdesign
