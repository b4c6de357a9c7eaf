#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// Closed-loop HTTP/1.1 load on loopback: a number of clients, each on a thread of its own with
// one kept-alive connection from a loopback address of its own, sending a request as soon as
// the answer to the last one is in (and connecting again when the server closes).
namespace tv::bench {

struct Target
{
    quint16 port = 0;
};

// The request client `index` sends; the answer body it must get (empty: any 200 answer).
using RequestFor = std::function<QByteArray(int index)>;
using AnswerOk = std::function<bool(const QByteArray &body)>;

// Answers a second over `seconds`, client i sending to targets[i % targets.size()]; answers
// that are not 200 or fail `ok` do not count. failures: how many did not.
double requestsPerSecond(const QList<Target> &targets, int clients, double seconds,
                         const RequestFor &request, const AnswerOk &ok, qint64 *failures);

// The median time in ms from sending a request to its whole answer, over `count` requests one
// after another on one kept-alive connection; -1 when one failed.
double medianAnswerMs(const Target &target, int count, const QByteArray &request);

} // namespace tv::bench
