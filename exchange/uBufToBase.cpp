// "Импортировать в базу" on every page of the exchange buffer window: the
// buffer's rows, or the import table's through the import page.
#include "DataModule.h"
#include "ImportProgress.h"
#include "MainServices.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "Table.h"
#include "uBuf.h"

#include <QLineEdit>
#include <QTabWidget>

using namespace exchange;

void TfmBuf::reportImport(const ImportService::Outcome &outcome)
{
    // The import may have made accounts, clients, articles, projects and
    // currencies: the journal's look-ups read anew those it wrote to. A
    // statement whose names were all known leaves them as they are, and one
    // that added some has them read and placed, not every row again (reading
    // the clients again cost a large book a tenth of its import).
    for (db::Table *set : {m_dm.Table_Schet.get(), m_dm.Table_NOP_Client.get(), m_dm.Table_NOP.get(),
                           m_dm.Table_nop_free.get(), m_dm.tblDolg.get(), m_dm.Table_Money.get()}) {
        if (set && set->isActive() && !set->isEditing() && set->isOutdated())
            m_dm.refreshWritten(*set);
    }
    m_dm.AccountsChanged = true;
    if (m_dm.main)
        m_dm.main->RecalcAccountInfo();
    if (operationsChanged)
        operationsChanged();
    if (outcome.cancelled)
        msg::warning(ImportProgress::cancelledText());
    else if (!outcome.error.isEmpty())
        msg::error(QStringLiteral("Ошибка сохранения! Импорт остановлен.\n") + outcome.error);
}

void TfmBuf::Add_to_BASEExecute()
{
    if (!m_dm.isConnected())
        return;
    if (cxPageControl1->currentWidget() == cxTabSheetImport)
        importTableRows();
    else
        importBufferRows();
}

void TfmBuf::importTableRows()
{
    const std::optional<ImportService::Outcome> outcome =
        m_importPage->importRows(beforeImportRow, beforeImport);
    if (!outcome)
        return;
    reportImport(*outcome);
    m_importPage->showRefusedRows(outcome->refused);
}

void TfmBuf::importBufferRows()
{
    if (!m_buffer || !m_operations)
        return;
    QList<qint64> ids;
    const int idColumn = m_operations->fieldByName(QStringLiteral("ID_NOP_M")).index();
    if (dxOnlySelect->isChecked()) {
        ids = selectedBufferIds();
        const QString question = QStringLiteral("ВНИМАНИЕ! Импортировать выделенные записи в базу?\n"
                                                "выделено записей: [%1] ")
                                     .arg(ids.size());
        if (msg::okCancel(question) != msg::PromptButton::Ok || ids.isEmpty())
            return;
    } else {
        if (msg::okCancel(QStringLiteral("ВНИМАНИЕ! Импортировать буфер обмена данными в базу?")) !=
            msg::PromptButton::Ok)
            return;
        for (int row = 0; row < m_operations->recordCount(); ++row)
            ids << m_operations->valueAt(row, idColumn).toLongLong();
    }
    ImportService::Outcome outcome;
    {
        ImportProgress progress(int(ids.size()));
        ImportService service(m_dm, m_buffer.get());
        service.memoSuffix = dxBarEditMemo->text();
        service.beforeRow = beforeImportRow;
        progress.attach(service);
        outcome = service.importBufferRows(ids);
    }
    reportImport(outcome);
}
