// The participant list with its import, and the results list with its
// editing and export.

#include "draw/resultsfile.h"
#include "draw/resultsworkbook.h"
#include "platform/core/errors.h"
#include "platform/core/formats/participantfile.h"
#include "platform/core/formats/textencoding.h"
#include "platform/core/formats/textfile.h"
#include "platform/core/rules/clock.h"
#include "platform/widgets/dialogs.h"
#include "ui/mainwindow.h"

#include <QComboBox>

void MainWindow::onImportClicked()
{
    // The read starts inside the confirmation (importChosenFile); what the
    // dialog returns is of no further use.
    m_openDialog->execute();
}

namespace {

const QString MsgUnreadable =
    QStringLiteral("导入的文件中有%1行含有无法识别的字符（已显示为\uFFFD），请核对这些项目！");

} // namespace

void MainWindow::importChosenFile()
{
    // Read on a thread of its own: the dialog closes at once, and the window
    // goes on painting and answering, a rolling draw with it, however long
    // the file takes. The list waits meanwhile; it changes when the lines
    // are there, all at once, as one edit.
    m_import->start(m_openDialog->fileName(), [this](const ParticipantImport::Outcome &outcome) {
        plat::guarded(this, [&] { importEnded(outcome); });
        emit importFinished();
    });
    showImportWaiting(true);
}

void MainWindow::importEnded(const ParticipantImport::Outcome &outcome)
{
    showImportWaiting(false);
    // Called off: the list stays exactly as it was, and there is nothing
    // to record, since nothing changed.
    if (outcome.cancelled)
        return;
    // The error box, with the text a read on this thread would have shown.
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);

    const QString &path = outcome.path;
    const plat::ParticipantFile &file = *outcome.file;
    m_participantPool.setLines(file.lines);
    if (m_journal)
        m_journal->imported(path, m_participantPool.count(), QString::fromLatin1(file.encoding),
                            file.sheetName);
    // The list stays as loaded: most of it is likely right, and the operator
    // can mend the few lines by hand or bring a better file.
    if (file.unreadableLines > 0)
        plat::showMessage(this, MsgUnreadable.arg(file.unreadableLines));
}

void MainWindow::onClearClicked()
{
    m_participantPool.setText(QString());
    if (m_journal)
        m_journal->cleared();
}

void MainWindow::followResults()
{
    connect(&m_results, &draw::ResultsList::entryAdded, this, &MainWindow::showResultAdded);
    connect(&m_results, &draw::ResultsList::lastEntryRemoved, this,
            &MainWindow::showLastResultRemoved);
}

void MainWindow::showResultAdded(const draw::ResultEntry &entry)
{
    const int before = m_resultsBox->count();
    m_resultsBox->append(entry.text);
    m_resultRows.push_back(m_resultsBox->count() - before);
}

void MainWindow::showLastResultRemoved()
{
    if (m_resultRows.empty())
        return;
    for (int rows = m_resultRows.back(); rows > 0; --rows)
        m_resultsBox->deleteLine(m_resultsBox->count() - 1);
    m_resultRows.pop_back();
}

void MainWindow::onPrizeChosen()
{
    m_results.addPrize(m_prizeSelector->currentText());
}

void MainWindow::onPrizeKeyTyped(QChar key)
{
    if (key == u'\r')
        m_results.addPrize(m_prizeSelector->currentText());
}

void MainWindow::onDeleteLineClicked()
{
    m_results.removeLast();
}

namespace {

// The save dialog's second file type.
constexpr int SaveAsWorkbook = 1;

} // namespace

void MainWindow::onSaveClicked()
{
    m_saveDialog->setFileName(draw::proposedResultsName(plat::dateTimeText(plat::now())));

    if (!m_saveDialog->execute())
        return;

    // Made only now: the draw timer goes on ticking while the dialog is
    // open, and a winner it records meanwhile belongs in the file. The clock
    // is read again: the seconds may differ from the proposed name's.
    const QString when = plat::dateTimeText(plat::now());
    const QString path = m_saveDialog->fileName();
    // A workbook when that type was chosen, or when the name says so under
    // any type: text in a file named .xlsx would only puzzle Excel.
    const bool workbook = m_saveDialog->filterIndex() == SaveAsWorkbook
                          || path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
    try {
        // On this thread, as the text file is: the journal's save event must
        // come after exactly the results that went into the file, and a
        // winner recorded while a thread wrote them would come before it.
        if (workbook)
            draw::resultsWorkbook(when, m_results).save(path);
        else
            plat::writeFileBytes(path, plat::encodeText(draw::resultsFileText(when, m_results)));
    } catch (const plat::Error &e) {
        if (m_journal)
            m_journal->saved(path, e.message());
        throw;
    }
    if (m_journal)
        m_journal->saved(path, QString());
    plat::showMessage(this, QStringLiteral("保存完毕！"));
}
