/*
 * Works out file names, texts and filters for the open dialog from plain strings and the file
 * system, keeping no state that changes between calls. findDescription walks the list built by
 * descriptionCandidates, so the order of the extensions sets which description wins.
 */
#include "g_OpenBinDialogRules.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace openbin {

QStringList descriptionCandidates(const QString &selectedFile, const QString &filterMemo)
{
    const QFileInfo file(selectedFile);
    QString stem = file.fileName();
    const qsizetype point = stem.indexOf(QLatin1Char('.'));
    // With "txt;" the file "rom1.v2.bin" gives the stem "rom1." and so the candidate "rom1.txt".
    stem = point < 0 ? stem + QLatin1Char('.') : stem.left(point + 1);

    QStringList candidates;
    const QStringList extensions = filterMemo.split(QLatin1Char(';'));
    // The text after the last ";" is not ended by one, so it is no extension.
    for (qsizetype i = 0; i + 1 < extensions.size(); ++i) {
        const QString extension = extensions.at(i).trimmed();
        if (!extension.isEmpty())
            candidates << file.dir().filePath(stem + extension);
    }
    return candidates;
}

QString findDescription(const QString &selectedFile, const QString &filterMemo)
{
    for (const QString &candidate : descriptionCandidates(selectedFile, filterMemo)) {
        // A folder that bears the candidate's name does not count.
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return {};
}

QString fileSizeText(const QString &selectedFile)
{
    const QFileInfo file(selectedFile);
    if (selectedFile.isEmpty() || !file.isFile())
        return {};
    // Whole division rounds down: 1023 bytes show as 0Kb, 2047 as 1Kb.
    return QStringLiteral("Длина файла: %1Kb").arg(file.size() / 1024);
}

QStringList nameFilters(const QString &filter)
{
    // Cuts a bracketed list at the end of the text, since the patterns are added again in brackets
    // below.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are taken in pairs; a last text without patterns is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts.at(i);
        text.remove(trailingPatterns);
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            pattern = pattern.trimmed();
            // Qt matches "*.*" literally, which would hide names without a point.
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << text + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return filters;
}

} // namespace openbin
