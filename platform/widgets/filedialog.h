#pragma once

#include <QFileDialog>

class QLineEdit;

namespace plat {

// An open or save dialog set up the way the window's dialogs are described:
// a filter string of "description|pattern|description|pattern..." pairs, a
// default extension, and, for opening, a confirmation hook that runs before
// the dialog closes. Qt's own (non-native) dialog is used everywhere, so the
// hook runs inside the confirmation on every desktop.
//
// Its name box behaves as operators know it from other desktops: the name
// it proposes is selected when it opens, so typing replaces it; a pattern
// such as "*.text" confirmed as the name lists the matching files instead
// of being taken for a file; and the completion list goes when the dialog
// does. With a default extension set, a name confirmed without one gets the
// extension of the file type chosen below it ("*.xlsx" gives ".xlsx"), and
// the default extension when that type has none of its own ("*.*").
class FileDialog : public QFileDialog
{
    Q_OBJECT

public:
    enum class Kind { Open, Save };

    FileDialog(QWidget *parent, Kind kind);

    // "文本文件|*.txt|所有文件|*.*": the first pair is selected.
    void setFilter(const QString &pairs);
    // The pair chosen in the file type box, counting from 0.
    int filterIndex() const;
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
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *nameBox() const;
    // The extension a name without one gets under the chosen file type.
    void followFilter();
    void hideCompletions() const;
    // Lists the files the pattern in `name` matches; false when it is none.
    bool applyPattern(const QString &name);

    QString m_defaultExt;
    QStringList m_patterns; // of each pair of the filter
};

// Qt name filters from "description|pattern|..." pairs.
QStringList nameFiltersFromPairs(const QString &pairs);

// The extension of a filter's pattern when it is one plain extension
// ("*.xlsx" gives "xlsx"); empty for "*.*", "*" or several patterns.
QString patternExtension(const QString &pattern);

// True when a name typed in a file dialog is a pattern ("*.txt", "a?.txt",
// "*.txt;*.text") rather than a file's name.
bool isNamePattern(const QString &name);

} // namespace plat
