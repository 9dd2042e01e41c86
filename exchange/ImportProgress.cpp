#include "ImportProgress.h"

#include "uBufImport.h"

#include <QCoreApplication>

#include <algorithm>

namespace exchange {

ImportProgress::ImportProgress(int rows) : m_progress(rows, &m_cancelled), m_step(std::max(1, rows / 100))
{
    m_progress.SetCaption(QStringLiteral("Импорт данных..."));
}

void ImportProgress::attach(ImportService &service)
{
    service.progress = [this](int row) {
        m_progress.SetPosition(row);
        if (row % m_step == 0)
            QCoreApplication::processEvents(); // the click on "Отмена"
    };
    service.stopRequested = [this] { return m_cancelled.load(); };
}

QString ImportProgress::cancelledText()
{
    return QStringLiteral("Импорт данных прерван.\nДанные не изменены.");
}

} // namespace exchange
