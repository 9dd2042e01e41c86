#include "ImportProgress.h"

#include "uBufImport.h"

#include <QCoreApplication>

namespace exchange {

namespace {

// Five times a second: the bar still runs smoothly and "Отмена" answers at
// once, while a repaint at every hundredth of a large import took a
// noticeable share of its time.
constexpr qint64 ShowEveryMs = 200;

} // namespace

ImportProgress::ImportProgress(int rows) : m_progress(rows, &m_cancelled)
{
    m_progress.SetCaption(QStringLiteral("Импорт данных..."));
    m_sinceShown.start();
}

void ImportProgress::attach(ImportService &service)
{
    service.progress = [this](int row) {
        if (m_sinceShown.elapsed() < ShowEveryMs)
            return;
        m_sinceShown.restart();
        m_progress.SetPosition(row);
        QCoreApplication::processEvents(); // the click on "Отмена"
    };
    service.stopRequested = [this] { return m_cancelled.load(); };
}

QString ImportProgress::cancelledText()
{
    return QStringLiteral("Импорт данных прерван.\nДанные не изменены.");
}

} // namespace exchange
