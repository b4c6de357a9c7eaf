/*
 * Wraps the pactl tool. run starts it, waits up to 30 seconds and records a test failure when it
 * fails. list asks for sinks or sink inputs as JSON and turns each entry into a Line, which sink
 * searches by name.
 */
#include "tests/mixer/pactl.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

namespace tv::test::pactl {

namespace {

QList<Line> list(const QString &kind)
{
    QList<Line> lines;
    const QJsonArray items =
        QJsonDocument::fromJson(run({"--format=json", "list", kind}).toUtf8()).array();
    for (const QJsonValue &item : items) {
        const QJsonObject object = item.toObject();
        Line line;
        line.index = object["index"].toInteger();
        // A sink has no sink field, so it gets its own index.
        line.sink = object.contains("sink") ? object["sink"].toInteger() : line.index;
        line.name = object["name"].toString();
        // The process id comes as a string property; a missing or non-numeric one becomes 0.
        line.processId =
            object["properties"].toObject()["application.process.id"].toString().toLongLong();
        const QJsonObject volume = object["volume"].toObject();
        // Each key is a channel position such as front-left, mapped to its raw volume value.
        for (auto channel = volume.begin(); channel != volume.end(); ++channel)
            line.volume.insert(channel.key(), channel->toObject()["value"].toInteger());
        line.muted = object["mute"].toBool();
        lines.append(line);
    }
    return lines;
}

} // namespace

QString run(const QStringList &args)
{
    QProcess process;
    process.start("pactl", args);
    // Even after a time-out the failure is recorded and whatever output was buffered is returned.
    const bool finished = process.waitForFinished(30000);
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit
                && process.exitCode() == 0)
        << "pactl " << qPrintable(args.join(' ')) << ": "
        << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

std::optional<Line> sink(const QString &name)
{
    for (const Line &line : list("sinks"))
        if (line.name == name)
            return line;
    return std::nullopt;
}

QList<Line> sinkInputs()
{
    return list("sink-inputs");
}

} // namespace tv::test::pactl
