/*
 * Loads Qt's own Chinese translations from the Qt installation's translations folder into the
 * running application, at most once per application.
 */
#include "qttexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace plat {

QString chineseQtTextsFile()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        .filePath(QStringLiteral("qtbase_zh_CN.qm"));
}

bool loadChineseQtTexts()
{
    // Turns null when the application deletes the translator, so a later application gets its own.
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
