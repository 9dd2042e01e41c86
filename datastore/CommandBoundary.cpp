#include "CommandBoundary.h"

#include "Dataset.h"
#include "Messages.h"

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
    } catch (const db::SilentAbort &) {
    } catch (const std::exception &error) {
        qWarning("command failed: %s", error.what());
        msg::error(SaveFailedText(error));
    }
    return false;
}
