#include "platform/widgets/filedialog.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>

namespace plat {

FileDialog::FileDialog(QWidget *parent, Kind kind) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The descriptions already read like "文本文件(*.txt)"; Qt's copy of the
    // pattern after them would only repeat it.
    setOption(QFileDialog::HideNameFilterDetails, true);
    if (kind == Kind::Open) {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::AnyFile); // the name need not exist
    } else {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
        setOption(QFileDialog::DontConfirmOverwrite, true);
    }
    connect(this, &QFileDialog::filterSelected, this, &FileDialog::followFilter);
}

QStringList nameFiltersFromPairs(const QString &pairs)
{
    const QStringList parts = pairs.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns);
    }
    return filters;
}

QString patternExtension(const QString &pattern)
{
    const QString trimmed = pattern.trimmed();
    if (!trimmed.startsWith(QStringLiteral("*.")))
        return {};
    const QString ext = trimmed.mid(2);
    if (ext.isEmpty() || ext.contains(u';') || ext.contains(u' ') || ext.contains(u'.')
        || isNamePattern(ext))
        return {};
    return ext;
}

bool isNamePattern(const QString &name)
{
    return name.contains(u'*') || name.contains(u'?');
}

void FileDialog::setFilter(const QString &pairs)
{
    const QStringList parts = pairs.split(u'|');
    m_patterns.clear();
    for (qsizetype i = 1; i < parts.size(); i += 2)
        m_patterns << parts[i];
    const QStringList filters = nameFiltersFromPairs(pairs);
    setNameFilters(filters);
    if (!filters.isEmpty())
        selectNameFilter(filters.first());
    followFilter();
}

int FileDialog::filterIndex() const
{
    // Read from the box itself: selectedNameFilter() gives the filter as the
    // box shows it, which HideNameFilterDetails has cut, so it matches none
    // of the filters that were set.
    const auto *types = findChild<const QComboBox *>(QStringLiteral("fileTypeCombo"));
    return types ? types->currentIndex() : -1;
}

void FileDialog::setDefaultExt(const QString &ext)
{
    m_defaultExt = ext;
    followFilter();
}

void FileDialog::followFilter()
{
    // As the system's own save dialog has it: the type the operator chose
    // says what a bare name becomes, so "结果" saved as a workbook is
    // "结果.xlsx", not a workbook named "结果.txt".
    QString ext;
    if (!m_defaultExt.isEmpty()) {
        ext = patternExtension(m_patterns.value(filterIndex()));
        if (ext.isEmpty())
            ext = m_defaultExt;
    }
    setDefaultSuffix(ext); // Qt drops a leading dot
}

void FileDialog::setFileName(const QString &name)
{
    selectFile(name);
}

QString FileDialog::fileName() const
{
    const QStringList files = selectedFiles();
    return files.isEmpty() ? QString() : QFileInfo(files.first()).absoluteFilePath();
}

bool FileDialog::execute()
{
    return exec() == QDialog::Accepted;
}

QLineEdit *FileDialog::nameBox() const
{
    return findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
}

void FileDialog::hideCompletions() const
{
    // Qt leaves the name box's completion list up when Enter in the box
    // confirms the dialog: it would float over the window after the dialog
    // has gone, and swallow the next click as a popup does.
    if (const QLineEdit *box = nameBox())
        if (const QCompleter *completer = box->completer())
            completer->popup()->hide();
}

bool FileDialog::applyPattern(const QString &typed)
{
    const qsizetype slash = typed.lastIndexOf(u'/');
    const QString pattern = typed.mid(slash + 1);
    if (!isNamePattern(pattern))
        return false;
    const QString folder = directory().absoluteFilePath(slash < 0 ? QStringLiteral(".")
                                                                   : typed.left(slash + 1));
    // A file that really has such a name is opened like any other; a pattern
    // in a folder that is not there is refused like any bad name.
    if (QFileInfo::exists(QDir(folder).filePath(pattern)) || !QFileInfo(folder).isDir())
        return false;
    auto *model = findChild<QFileSystemModel *>(QStringLiteral("qt_filesystem_model"));
    if (!model)
        return false;

    setDirectory(folder);
    // On the list only: the file type box keeps its choice, and choosing
    // there lists by that choice again.
    QStringList patterns;
    for (const QString &p : pattern.split(u';', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            patterns << p.trimmed();
    model->setNameFilters(patterns);
    if (QLineEdit *box = nameBox()) {
        box->setText(pattern);
        box->selectAll();
    }
    return true;
}

void FileDialog::accept()
{
    hideCompletions();
    if (const QLineEdit *box = nameBox(); box && applyPattern(box->text()))
        return;
    // A folder is opened, not confirmed, as in any file dialog.
    const QString name = fileName();
    if (acceptMode() == AcceptOpen && !name.isEmpty() && !QFileInfo(name).isDir())
        emit canClose();
    QFileDialog::accept();
}

void FileDialog::done(int result)
{
    hideCompletions();
    QFileDialog::done(result);
}

void FileDialog::showEvent(QShowEvent *event)
{
    QFileDialog::showEvent(event);
    // The box still holds the last name confirmed, a full path if one was
    // typed, or the name the program proposes. Selected, it is replaced by
    // what the operator types instead of being run on into "…/a.txt…/b.txt".
    if (QLineEdit *box = nameBox())
        box->selectAll();
}

} // namespace plat
