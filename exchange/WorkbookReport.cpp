#include "WorkbookReport.h"

#include "AppPaths.h"
#include "Dataset.h"
#include "HomeLinks.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "ProgressUnit.h"
#include "Refusal.h"
#include "ReportOutput.h"
#include "UrlOpener.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <thread>

namespace workbook {

QString templatePath(const QString &name)
{
    return QDir(AppPaths::home()).filePath(QStringLiteral("Template/") + name + QStringLiteral(".xlsx"));
}

QString reportsFolder()
{
    return AppPaths::homeFile(QStringLiteral("Отчеты"));
}

QString missingTemplateMessage(const QString &path)
{
    return QStringLiteral("\n") + tx::lg_FileTemplateNotExist() + QStringLiteral(" :\n[") +
           QDir::toNativeSeparators(path) + QLatin1Char(']');
}

namespace {

// Writes the workbook on a thread of its own while the window's events go
// on (the progress window's "Отмена" among them); throws what the writing
// threw.
void writeAside(const QString &templatePath, const report::ReportData &data,
                const QList<report::XlsxBand> &bands, const QString &path, const std::atomic<bool> &cancelled)
{
    std::exception_ptr failure;
    QEventLoop loop;
    std::thread writer([&] {
        try {
            report::fillXlsxTemplate(templatePath, data, bands, path, &cancelled);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    writer.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

Outcome run(const QString &question, const QString &templatePath, const QList<report::XlsxBand> &bands,
            const std::function<bool(report::ReportData &, const Progress &)> &fill, const Steps &steps,
            QString *written)
{
    if (!msg::confirmed(question))
        return Outcome::Declined;
    if (steps.ready && !steps.ready())
        return Outcome::Declined;
    std::optional<TPause> pause;
    std::optional<TPauseProgress> progress;
    std::atomic<bool> cancelled{false};
    if (steps.progressMaximum < 0)
        pause.emplace(tx::lg_LoadedData());
    else
        progress.emplace(steps.progressMaximum, &cancelled);
    const auto hide = [&] {
        if (pause)
            pause->Hide();
        if (progress)
            progress->Hide();
    };
    if (!QFileInfo::exists(templatePath)) {
        hide();
        msg::error(missingTemplateMessage(templatePath));
        return Outcome::MissingTemplate;
    }
    // The bar moves in steps of 1%: repainting it for every row costs more
    // than the rows themselves.
    const int step = std::max(1, steps.progressMaximum / 100);
    const Progress moved = [&progress, &cancelled, step](int done) {
        if (!progress)
            return;
        if (done % step == 0) {
            progress->SetPosition(done);
            QCoreApplication::processEvents(); // the button's click
        }
        if (cancelled.load())
            throw report::ReportCancelled();
    };
    QString path;
    try {
        report::ReportData data;
        if (!fill(data, moved))
            return Outcome::Nothing;
        // The reports folder is the home's own: never written through a link.
        if (const QString link = homelinks::firstLink(reportsFolder()); !link.isEmpty())
            throw report::ReportError(homelinks::refusalText(link));
        QDir().mkpath(reportsFolder());
        path = report::reportOutputPath(reportsFolder(), templatePath, QDateTime::currentDateTime());
        if (progress)
            writeAside(templatePath, data, bands, path, cancelled);
        else
            report::fillXlsxTemplate(templatePath, data, bands, path);
    } catch (const report::ReportCancelled &) {
        hide();
        return Outcome::Cancelled;
    } catch (const db::SilentAbort &abort) {
        ui::showIfRefusal(abort);
        return Outcome::Failed; // already reported where it happened
    } catch (const report::ReportError &error) {
        hide();
        msg::error(error.message());
        return Outcome::Failed;
    } catch (const std::exception &error) {
        hide();
        msg::error(QString::fromUtf8(error.what()));
        return Outcome::Failed;
    }
    hide();
    if (written)
        *written = path;
    UrlOpener::openFile(path, [](const QUrl &file) { return report::openReportFile(file.toLocalFile()); });
    return Outcome::Written;
}

Outcome run(const QString &question, const QString &templatePath, const QList<report::XlsxBand> &bands,
            const std::function<bool(report::ReportData &)> &fill, QString *written)
{
    return run(
        question, templatePath, bands,
        [&fill](report::ReportData &data, const Progress &) { return fill(data); }, Steps{}, written);
}

} // namespace workbook
