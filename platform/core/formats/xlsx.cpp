#include "platform/core/formats/xlsx.h"

#include "platform/core/errors.h"
#include "platform/core/formats/xlsxparts.h"
#include "platform/core/formats/xlsxsheet.h"
#include "platform/core/formats/xlsxtext.h"
#include "platform/core/formats/xlsxzip.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <string>
#include <string_view>

// The reader's units, each in a file of its own: the zip in memory
// (xlsxzip), the XML of a part (xlsxxml.h), the cells' text (xlsxtext), the
// parts around the sheet (xlsxparts) and the sheet (xlsxsheet). Here they
// are put together.

namespace plat {

namespace {

using namespace xlsx;

bool isVisible(const Sheet &sheet)
{
    return sheet.state != u"hidden" && sheet.state != u"veryHidden";
}

WorkbookText readWorkbook(const QByteArray &bytes, qint64 capacity, qint64 limit,
                          const std::function<bool(double)> &progress)
{
    Archive archive(bytes, capacity, limit, progress);
    const QString workbookPart = QStringLiteral("xl/workbook.xml");
    if (!archive.has(workbookPart))
        refuse(QStringLiteral("Not an Excel workbook: it has no part %1").arg(workbookPart));

    const WorkbookInfo workbook = readWorkbookInfo(archive, workbookPart);
    if (workbook.sheets.isEmpty())
        refuse(QStringLiteral("The workbook has no worksheet"));

    const QList<Relationship> relationships =
        readRelationships(archive, QStringLiteral("xl/_rels/workbook.xml.rels"));
    // Looked up once for each sheet: by a walk through them all, a
    // workbook of many sheets would cost the square of its size.
    QHash<QString, qsizetype> byId;
    byId.reserve(relationships.size());
    for (qsizetype i = relationships.size() - 1; i >= 0; --i)
        byId.insert(relationships[i].id, i); // the first of an id counts
    archive.check();
    const auto relationshipOf = [&](const Sheet &sheet) -> const Relationship * {
        const auto found = byId.constFind(sheet.relationship);
        return found == byId.cend() ? nullptr : &relationships[*found];
    };
    // The sheet Excel opens on: the active tab, unless it is hidden, and
    // otherwise the first sheet the user can see. A chart sheet has no
    // cells, so only worksheets are taken.
    const auto opensOn = [&](const Sheet &sheet) {
        const Relationship *r = relationshipOf(sheet);
        return isVisible(sheet) && (!r || r->type.endsWith(u"/worksheet"));
    };
    qsizetype chosen = -1;
    if (workbook.activeTab >= 0 && workbook.activeTab < workbook.sheets.size() &&
        opensOn(workbook.sheets[workbook.activeTab]))
        chosen = workbook.activeTab;
    for (qsizetype i = 0; chosen < 0 && i < workbook.sheets.size(); ++i)
        if (opensOn(workbook.sheets[i]))
            chosen = i;
    if (chosen < 0)
        refuse(
            QStringLiteral("The workbook has no visible worksheet: every sheet in it is hidden"));
    const Sheet &sheet = workbook.sheets[chosen];

    const QString folder = QStringLiteral("xl/");
    const Relationship *sheetRelationship = relationshipOf(sheet);
    const QString sheetPart =
        sheetRelationship ? resolve(folder, sheetRelationship->target) : QString();
    if (sheetPart.isEmpty() || !archive.has(sheetPart))
        refuse(QStringLiteral("The workbook is damaged: its worksheet \"%1\" is not in it")
                   .arg(sheet.name));

    // A workbook has one table of shared strings and one of styles; should
    // a relationship name more, the first that is in the archive counts.
    Book book;
    book.date1904 = workbook.date1904;
    bool sharedRead = false;
    bool stylesRead = false;
    for (const Relationship &r : relationships) {
        const bool shared = !sharedRead && r.type.endsWith(u"/sharedStrings");
        const bool styles = !stylesRead && r.type.endsWith(u"/styles");
        if (!shared && !styles)
            continue;
        const QString part = resolve(folder, r.target);
        if (!archive.has(part))
            continue;
        if (shared) {
            readSharedStrings(archive, part, book);
            sharedRead = true;
        } else {
            readStyles(archive, part, book);
            stylesRead = true;
        }
    }

    return {readSheet(archive, sheetPart, book), sheet.name};
}

} // namespace

bool isCompoundFile(const QByteArray &bytes)
{
    return bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

bool isWorkbook(const QString &path, const QByteArray &bytes)
{
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ||
           bytes.startsWith("PK\x03\x04");
}

WorkbookText readWorkbookText(const QString &path, const QByteArray &bytes, qint64 capacity,
                              qint64 unpackLimit, const std::function<bool(double)> &progress)
{
    const auto openError = [&](const QString &cause) {
        return Error(QStringLiteral("Cannot open file \"%1\". %2")
                         .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()), cause));
    };
    if (isCompoundFile(bytes))
        throw openError(
            QStringLiteral("The workbook is encrypted, or it is an .xls of the old Excel format; "
                           "save it in Excel as an .xlsx workbook without a password"));
    try {
        return readWorkbook(bytes, capacity, unpackLimit, progress);
    } catch (const Refusal &refusal) {
        throw openError(refusal.cause);
    }
}

QString generalNumberText(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    const Book book;
    return QString::fromUtf8(xlsx::numberText(
        std::string_view(utf8.constData(), std::size_t(utf8.size())), nullptr, book));
}

QString decodeEscapes(const QString &stored)
{
    std::string text = stored.toStdString();
    xlsx::decodeEscapes(text, 0);
    return QString::fromStdString(text);
}

} // namespace plat
