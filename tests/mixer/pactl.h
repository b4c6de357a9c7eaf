#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The sound server as pactl reports it: the independent view the mixer tests check against.
namespace tv::test::pactl {

// A sink or sink input.
struct Line
{
    quint32 index = 0;
    quint32 sink = 0;              // a sink input's sink; a sink's own index
    QString name;                  // a sink's name
    qint64 processId = 0;          // the process playing a sink input
    QMap<QString, quint32> volume; // by channel position ("front-left", "mono", ...)
    bool muted = false;
};

// Runs pactl with args; the test fails when pactl does. Returns its output.
QString run(const QStringList &args);

std::optional<Line> sink(const QString &name);
QList<Line> sinkInputs();

} // namespace tv::test::pactl
