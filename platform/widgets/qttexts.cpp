#include "platform/widgets/qttexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace plat {

QString chineseQtTextsFile()
{
    // The Windows build carries them inside the exe; on Linux they are the
    // system Qt's own.
    const QString embedded = QStringLiteral(":/qttexts/qtbase_zh_CN.qm");
    if (QFile::exists(embedded))
        return embedded;
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_zh_CN.qm"));
}

bool loadChineseQtTexts()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    // Owned by the application, so it goes when the application does.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(chineseQtTextsFile())) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace plat
