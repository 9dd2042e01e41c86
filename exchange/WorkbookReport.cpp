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
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <exception>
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
// on (the progress window's "Отмена" among them). It starts as soon as the
// fill's rows follow (ReportData::rowsFollow), so the rows are written
// while the fill still reads them, or else once the fill is done.
class AsideWriter final : public report::RowsListener {
public:
    AsideWriter(const QString &templatePath, const report::ReportData &data,
                const QList<report::XlsxBand> &bands, std::function<QString()> outputPath,
                std::atomic<bool> &cancelled)
        : m_templatePath(templatePath), m_data(data), m_bands(bands), m_outputPath(std::move(outputPath)),
          m_cancelled(cancelled)
    {
    }
    // Not finished: stopped, and nothing left of it.
    ~AsideWriter() override { stop(); }
    AsideWriter(const AsideWriter &) = delete;
    AsideWriter &operator=(const AsideWriter &) = delete;

    void rowsFollow() override { start(); }
    // The rows begun with are void: the writing stops and will start over.
    void rowsWithdrawn() override { stop(); }

    // Starts the writing unless it runs and waits for its end while the
    // events go on; throws what the writing threw.
    void finish()
    {
        start();
        // A quit left over from a writing withdrawn may end a wait early.
        while (!m_done.load())
            m_loop.exec();
        m_thread.join();
        if (m_failure)
            std::rethrow_exception(std::exchange(m_failure, nullptr));
    }

private:
    void start()
    {
        if (m_thread.joinable())
            return;
        m_path = m_outputPath();
        m_done = false;
        m_written = false;
        m_failure = nullptr;
        m_thread = std::thread([this] {
            try {
                report::fillXlsxTemplate(m_templatePath, m_data, m_bands, m_path, &m_cancelled);
                m_written = true;
            } catch (...) {
                m_failure = std::current_exception();
            }
            m_done = true;
            QMetaObject::invokeMethod(&m_loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    }

    void stop()
    {
        if (!m_thread.joinable())
            return;
        m_data.abandonRows();
        m_thread.join();
        // The file of a writing that ended before the fill failed: ours,
        // under a name no other file had.
        if (m_written)
            QFile::remove(m_path);
        m_written = false;
        m_failure = nullptr;
    }

    const QString m_templatePath;
    const report::ReportData &m_data;
    const QList<report::XlsxBand> m_bands;
    const std::function<QString()> m_outputPath;
    std::atomic<bool> &m_cancelled;
    QEventLoop m_loop;
    std::thread m_thread;
    QString m_path;
    std::atomic<bool> m_done{false};
    bool m_written = false;
    std::exception_ptr m_failure;
};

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
    const auto outputPath = [&path, &templatePath] {
        if (path.isEmpty()) {
            // The reports folder is the home's own: never written through a
            // link.
            if (const QString link = homelinks::firstLink(reportsFolder()); !link.isEmpty())
                throw report::ReportError(homelinks::refusalText(link));
            QDir().mkpath(reportsFolder());
            path = report::reportOutputPath(reportsFolder(), templatePath, QDateTime::currentDateTime());
        }
        return path;
    };
    try {
        report::ReportData data;
        // Declared after the data it reads: stopped before the data goes.
        std::optional<AsideWriter> aside;
        if (progress) {
            aside.emplace(templatePath, data, bands, outputPath, cancelled);
            data.setRowsListener(&*aside);
        }
        if (!fill(data, moved))
            return Outcome::Nothing;
        data.completeRows();
        if (aside)
            aside->finish();
        else
            report::fillXlsxTemplate(templatePath, data, bands, outputPath());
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
