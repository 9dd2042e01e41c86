/*
 * Runs user commands and turns what they throw into at most one message box. The wording is a
 * function passed to RunCommand, so SaveFailedText, EngineText and AlreadyShown are
 * interchangeable there. RunRepair chains the file repair, the schema upgrade and the mending of
 * missing fields, gathers their results in one Result and shows the box that fits its outcome.
 */
#include "CommandBoundary.h"

#include "DataModule.h"
#include "Dataset.h"
#include "FieldMend.h"
#include "Messages.h"
#include "ProgressUnit.h"
#include "Refusal.h"
#include "Servis.h"

#include <QtGlobal>

QString SaveFailedText(const std::exception &error)
{
    return QStringLiteral("Ошибка сохранения!\n\n") + QString::fromUtf8(error.what());
}

bool RunCommand(const std::function<void()> &command)
{
    // Only this form logs the failure; with the other one, logging is up to the given failureText.
    return RunCommand(command, [](const std::exception &error) {
        qWarning("command failed: %s", error.what());
        return SaveFailedText(error);
    });
}

bool RunCommand(const std::function<void()> &command,
                const std::function<QString(const std::exception &)> &failureText)
{
    try {
        command();
        return true;
    } catch (const db::SilentAbort &abort) {
        // This handler stands before the general one, so an abort never reaches failureText and is
        // not reported as a failed save.
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        const QString text = failureText(error);
        if (!text.isEmpty())
            msg::error(text);
    }
    return false;
}

QString EngineText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

QString AlreadyShown(const std::exception &)
{
    return QString();
}

namespace {

// The repair leaves older layouts to the upgrade; once it has run, whatever
// still lacks a field of the catalogue is mended, and the repair's word says
// what was done or what could not be.
void mendAfterUpgrade(TDM &dm, datastore::DatabaseRepair::Result &result)
{
    db::Database &database = dm.database();
    // Collected before the upgrade, because afterwards a table it created looks like one that was
    // there all along.
    QStringList absent;
    for (const db::TableDef &table : database.catalogue().tables()) {
        if (!database.tableExists(table.name))
            absent << table.name;
    }
    QStringList unmended;
    QStringList mended;
    // Adds the restored fields to the shared list and returns those it could not restore. An
    // engine error becomes an entry of that list instead of ending the repair.
    const auto mendFields = [&] {
        try {
            const datastore::FieldMendResult mend = datastore::mendMissingFields(database);
            mended << mend.mended;
            return mend.unmended;
        } catch (const db::DbError &error) {
            return QStringList{error.message()};
        }
    };
    try {
        dm.UpgradeSchema();
    } catch (const db::DbError &) {
        // A field dropped by another tool can make a table look like an older
        // layout, whose step then reads the very field that is gone: the
        // fields come back first, and the upgrade runs again.
        const QStringList first = mendFields();
        // If this attempt succeeds, the leftovers in `first` are dropped, since the pass below
        // finds whatever is still missing. If it fails, they are reported with the upgrade's
        // error.
        try {
            dm.UpgradeSchema();
        } catch (const db::DbError &error) {
            unmended << first
                     << QStringLiteral("обновление структуры (") + error.message() + QLatin1Char(')');
        }
    }
    // Runs even after a failed upgrade, and also covers tables the upgrade has just created or
    // changed.
    unmended << mendFields();
    QStringList made;
    for (const QString &table : std::as_const(absent)) {
        if (database.tableExists(table))
            made << table;
    }
    QStringList said;
    if (!mended.isEmpty())
        said << QStringLiteral("Восстановлены недостающие поля: ") + mended.join(QStringLiteral(", "));
    if (!made.isEmpty())
        said << QStringLiteral("Созданы недостающие таблицы: ") + made.join(QStringLiteral(", "));
    if (!said.isEmpty())
        result.details = said.join(QLatin1Char('\n'));
    // A single entry is enough to turn Repaired into Damaged, and the list of what was restored
    // gives way to the list of failures.
    if (!unmended.isEmpty()) {
        result.outcome = datastore::DatabaseRepair::Outcome::Damaged;
        result.details = QStringLiteral("Не удалось восстановить:\n") + unmended.join(QLatin1Char('\n'));
    }
}

} // namespace

datastore::DatabaseRepair::Result RunRepair(TDM &dm)
{
    using datastore::DatabaseRepair;
    DatabaseRepair::Result result;
    {
        TPauseProgress progress(DatabaseRepair::ProgressMaximum, DatabaseRepair::caption());
        TSaveCursor busy;
        result = dm.RepairDatabase([&progress](int position) { progress.SetPosition(position); });
        // Other outcomes skip the upgrade: with no data or a damaged file the result stands as it
        // is. The block closes the progress window and the busy cursor before the box below opens.
        if (result.outcome == DatabaseRepair::Outcome::Repaired)
            mendAfterUpgrade(dm, result);
    }
    switch (result.outcome) {
    case DatabaseRepair::Outcome::NoData:
        break;
    case DatabaseRepair::Outcome::Repaired:
        msg::info(result.message());
        break;
    case DatabaseRepair::Outcome::Damaged:
        msg::error(result.message());
        break;
    }
    return result;
}

void ShowRateNotices(TDM &dm)
{
    for (const ui::PromptRequest &notice : dm.takeRateNotices())
        ui::UiPrompt::show(notice);
}
