#pragma once

// The figures of a benchmark that times each start of the program in a child
// process of its own, so that one start's caches never speed up the next.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <vector>

using Figures = QMap<QString, std::vector<double>>;

// Starts this executable with these arguments the given number of times and
// gathers the "figure NAME VALUE" lines each start writes; its other lines
// are passed on, and a start that fails is named.
inline Figures collectChildFigures(const QStringList &childArguments, int runs)
{
    Figures figures;
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QCoreApplication::applicationFilePath(), childArguments);
        process.waitForFinished(-1);
        for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 3 && parts[0] == "figure")
                figures[QString::fromLatin1(parts[1])].push_back(parts[2].toDouble());
            else if (!line.trimmed().isEmpty())
                std::printf("  %s\n", line.constData());
        }
        if (process.exitCode() != 0)
            std::printf("  start %d failed (exit %d)\n", run + 1, process.exitCode());
    }
    return figures;
}
