// The participant list with its import, and the results list with its
// editing and export.

#include "clock.h"
#include "dialogs.h"
#include "errors.h"
#include "mainwindow.h"
#include "resultsfile.h"
#include "textfile.h"
#include "xlsx.h"

#include <QComboBox>

void TForm1::Button1Click()
{
    // The file is loaded inside the confirmation (opfileCanClose); what the
    // dialog returns is of no further use.
    opfile->execute();
}

namespace {

const QString MsgUnreadable =
    QStringLiteral("导入的文件中有%1行含有无法识别的字符（已显示为\uFFFD），请核对这些项目！");

} // namespace

void TForm1::opfileCanClose()
{
    const QString path = opfile->fileName();
    const QByteArray bytes = plat::readFileBytes(path);
    // An Excel workbook is told by its name or its zip signature; an .xls or
    // an encrypted workbook by its compound-file signature, so that neither
    // is ever taken for text and fills the list with binary garbage.
    plat::DecodedText file;
    if (plat::isWorkbook(path, bytes) || plat::isCompoundFile(bytes)) {
        file.text = plat::readWorkbookText(path, bytes);
        file.encoding = "xlsx";
    } else {
        file = plat::decodeParticipants(bytes);
    }
    Memo1->setText(file.text);
    if (m_journal)
        m_journal->imported(path, Memo1->count(), QString::fromLatin1(file.encoding));
    // The list stays as loaded: most of it is likely right, and the operator
    // can mend the few lines by hand or bring a better file.
    if (file.unreadableLines > 0)
        plat::showMessage(this, MsgUnreadable.arg(file.unreadableLines));
}

void TForm1::Button4Click()
{
    Memo1->setText(QString());
    if (m_journal)
        m_journal->cleared();
}

void TForm1::followResults()
{
    connect(&m_results, &draw::ResultsList::entryAdded, this, &TForm1::ShowResultAdded);
    connect(&m_results, &draw::ResultsList::lastEntryRemoved, this, &TForm1::ShowLastResultRemoved);
}

void TForm1::ShowResultAdded(const draw::ResultEntry &entry)
{
    const int before = Memo3->count();
    Memo3->append(entry.text);
    m_resultRows.push_back(Memo3->count() - before);
}

void TForm1::ShowLastResultRemoved()
{
    if (m_resultRows.empty())
        return;
    for (int rows = m_resultRows.back(); rows > 0; --rows)
        Memo3->deleteLine(Memo3->count() - 1);
    m_resultRows.pop_back();
}

void TForm1::ComboBox1Select()
{
    m_results.addPrize(ComboBox1->currentText());
}

void TForm1::ComboBox1KeyPress(QChar key)
{
    if (key == u'\r')
        m_results.addPrize(ComboBox1->currentText());
}

void TForm1::Button5Click()
{
    m_results.removeLast();
}

void TForm1::BitBtn3Click()
{
    SaveDialog1->setFileName(draw::proposedResultsName(plat::dateTimeText(plat::now())));

    if (!SaveDialog1->execute())
        return;

    // Made only now: the draw timer goes on ticking while the dialog is
    // open, and a winner it records meanwhile belongs in the file. The clock
    // is read again: the seconds may differ from the proposed name's.
    const QString text = draw::resultsFileText(plat::dateTimeText(plat::now()), m_results);
    const QString path = SaveDialog1->fileName();
    try {
        plat::writeFileBytes(path, plat::encodeText(text));
    } catch (const plat::Error &e) {
        if (m_journal)
            m_journal->saved(path, e.message());
        throw;
    }
    if (m_journal)
        m_journal->saved(path, QString());
    plat::showMessage(this, QStringLiteral("保存完毕！"));
}
