#include "WorkbookReport.h"

#include "AppPaths.h"
#include "Dataset.h"
#include "Languageconst.h"
#include "Messages.h"
#include "PauseUnit.h"
#include "ReportOutput.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <optional>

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

Outcome run(const QString &question, const QString &templatePath, const QList<report::XlsxBand> &bands,
            const std::function<bool(report::ReportData &)> &fill, QString *written)
{
    if (!msg::confirmed(question))
        return Outcome::Declined;
    std::optional<TPause> pause(std::in_place, tx::lg_LoadedData());
    if (!QFileInfo::exists(templatePath)) {
        pause.reset();
        msg::error(missingTemplateMessage(templatePath));
        return Outcome::MissingTemplate;
    }
    QString path;
    try {
        report::ReportData data;
        if (!fill(data))
            return Outcome::Nothing;
        QDir().mkpath(reportsFolder());
        path = report::reportOutputPath(reportsFolder(), templatePath, QDateTime::currentDateTime());
        report::fillXlsxTemplate(templatePath, data, bands, path);
    } catch (const db::SilentAbort &) {
        return Outcome::Failed; // already reported where it happened
    } catch (const report::ReportError &error) {
        pause.reset();
        msg::error(error.message());
        return Outcome::Failed;
    } catch (const std::exception &error) {
        pause.reset();
        msg::error(QString::fromUtf8(error.what()));
        return Outcome::Failed;
    }
    pause.reset();
    if (written)
        *written = path;
    if (!report::openReportFile(path))
        msg::info(QStringLiteral("Отчет сохранен в файл:\n[%1]").arg(QDir::toNativeSeparators(path)));
    return Outcome::Written;
}

} // namespace workbook
