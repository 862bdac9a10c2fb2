#pragma once

#include <QFileDialog>

namespace plat {

// An open or save dialog set up the way the window's dialogs are described:
// a filter string of "description|pattern|description|pattern..." pairs, a
// default extension, and, for opening, a confirmation hook that runs before
// the dialog closes. Qt's own (non-native) dialog is used everywhere, so the
// hook runs inside the confirmation on every desktop.
class FileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum class Kind { Open, Save };

    FileDialog(QWidget *parent, Kind kind);

    // "文本文件|*.txt|所有文件|*.*": the first pair is selected.
    void setFilter(const QString &pairs);
    // Appended to a confirmed name that has no extension; a leading dot is allowed.
    void setDefaultExt(const QString &ext);
    void setFileName(const QString &name);
    // The confirmed (or proposed) file name, as a full path.
    QString fileName() const;

    // Runs the dialog modally; true when the operator confirmed a name.
    bool execute();

signals:
    // The operator confirmed a file name; the dialog closes right after.
    void canClose();

public slots:
    void accept() override;
};

// Qt name filters from "description|pattern|..." pairs.
QStringList nameFiltersFromPairs(const QString &pairs);

} // namespace plat
