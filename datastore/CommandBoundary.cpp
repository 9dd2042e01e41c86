#include "CommandBoundary.h"

#include "DataModule.h"
#include "Dataset.h"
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
    try {
        command();
        return true;
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
    } catch (const std::exception &error) {
        qWarning("command failed: %s", error.what());
        msg::error(SaveFailedText(error));
    }
    return false;
}

datastore::DatabaseRepair::Result RunRepair(TDM &dm)
{
    using datastore::DatabaseRepair;
    DatabaseRepair::Result result;
    {
        TPauseProgress progress(DatabaseRepair::ProgressMaximum, DatabaseRepair::caption());
        TSaveCursor busy;
        result = dm.RepairDatabase([&progress](int position) { progress.SetPosition(position); });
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
