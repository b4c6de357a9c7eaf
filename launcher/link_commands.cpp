// The launcher's side of the link: the command table, the deferred resource list and the
// player watch that reports the end of the session.
#include "launcher/frmupdate.h"

#include "launcher/requests.h"
#include "platform/link.h"
#include "platform/process.h"
#include "http/web_address.h"


namespace tv::launcher {

namespace {

// A command string: name "@" argument 1 "@" argument 2 "@" argument 3.
constexpr qsizetype kCommandFields = 4;

} // namespace

void frmupdate::linkExecute(const QString &command)
{
    const QStringList fields = command.split(u'@');
    // Well-formed strings have at least three "@"; anything shorter is ignored.
    if (fields.size() < kCommandFields)
        return;
    const QString &name = fields.at(0);

    if (name == QLatin1String("runMain")) {
        runPlayer();
    } else if (name == QLatin1String("downloadOther")) {
        downloadOther(fields.at(1), fields.at(2), fields.at(3));
    } else if (name == QLatin1String("downloadRes")) {
        m_pendingUrl = fields.at(1);
        m_pendingContent = fields.at(2);
        if (!m_timer3.isActive())
            m_timer3.start();
    } else if (name == QLatin1String("stopDownload")) {
        // A value that is not a whole 16-bit number leaves the flag as it is.
        bool whole = false;
        const qint16 value = fields.at(1).trimmed().toShort(&whole);
        if (whole)
            m_stopFlag = value;
    } else if (name == QLatin1String("enterMain")) {
        // User id and password come escaped, since they may hold "@".
        setExitRequest(link::fieldText(fields.at(1)), link::fieldText(fields.at(2)),
                       link::fieldText(fields.at(3)));
    }
}

void frmupdate::setExitRequest(const QString &userType, const QString &keynumber,
                               const QString &pass)
{
    m_exitUrl = m_clientServer + "/exit.jsp?userType=" + queryValue(userType)
        + "&keynumber=" + queryValue(keynumber) + "&pass=" + queryValue(pass);
    if (!m_timer2.isActive())
        m_timer2.start();
}

void frmupdate::watchPlayer()
{
    if (process::isRunning(m_playerProcessId) || m_playerProcessId <= 0)
        return;
    m_timer2.stop();
    if (!m_exitUrl.isEmpty())
        SendTo(m_exitUrl, QStringLiteral("0"));
}

void frmupdate::runDeferredList()
{
    m_timer3.stop();
    downloadRes(m_pendingUrl, m_pendingContent);
}

} // namespace tv::launcher
