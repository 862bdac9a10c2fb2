#include "filedialog.h"

#include <QFileInfo>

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

void FileDialog::setFilter(const QString &pairs)
{
    const QStringList filters = nameFiltersFromPairs(pairs);
    setNameFilters(filters);
    if (!filters.isEmpty())
        selectNameFilter(filters.first());
}

void FileDialog::setDefaultExt(const QString &ext)
{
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

void FileDialog::accept()
{
    // A folder is opened, not confirmed, as in any file dialog.
    const QString name = fileName();
    if (acceptMode() == AcceptOpen && !name.isEmpty() && !QFileInfo(name).isDir())
        emit canClose();
    QFileDialog::accept();
}

} // namespace plat
