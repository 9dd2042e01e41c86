/*
 * Prepares process-wide state before building the fixture, then hands out windows that use the
 * fixture's data module, so a window must be destroyed before its session.
 */
#include "helper_reportsession.h"

#include "AppPaths.h"
#include "Main.h"
#include "ReportOutput.h"

#include <QLocale>

ReportSession::ReportSession()
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppPaths::reset();
    AppPaths::ensureHome();
    m_fixture = std::make_unique<MainFixture>();
    report::openFileHook = [this](const QString &path) {
        opened << path;
        return true;
    };
}

ReportSession::~ReportSession()
{
    // The hook captures this object, so it must not outlive `opened`.
    report::openFileHook = nullptr;
}

std::unique_ptr<TfmMain> ReportSession::window()
{
    auto w = std::make_unique<TfmMain>(
        m_fixture->dm(), MainOptions{false, false, m_iniDir.filePath(QStringLiteral("Ledgora.ini"))});
    w->show();
    return w;
}
