#include "tools/pass/command_line.h"

#include "platform/store.h"
#include "player/content/extractor_password.h"

namespace tv::pass {

namespace {

// Splits one string the way a command line is split: spaces separate, double quotes group.
QStringList splitCommand(const QString &text)
{
    QStringList parts;
    QString current;
    bool quoted = false;
    bool any = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any)
                parts << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        parts << current;
    return parts;
}

QString unquote(QString s)
{
    s.remove(u'"');
    return s;
}

// Whether path starts with a drive ("X:\\" or "X:/", X an ASCII letter). A plain test rather
// than a regular expression: the extractor starts for every page archive.
bool hasDrive(const QString &path)
{
    if (path.size() < 3 || path.at(1) != u':' || (path.at(2) != u'\\' && path.at(2) != u'/'))
        return false;
    const char16_t letter = path.at(0).unicode();
    return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
}

QString localPath(QString path)
{
    // Only a drive path needs the settings (and their file) read.
    if (hasDrive(path))
        path = Store::current().localPath(path);
    while (path.size() > 1 && (path.endsWith(u'\\') || path.endsWith(u'/')))
        path.chop(1);
    return path;
}

} // namespace

std::optional<CommandLine> parseCommandLine(QStringList args)
{
    if (args.size() == 1)
        args = splitCommand(args.first());
    for (QString &arg : args)
        arg = unquote(arg);
    args.removeAll(QString());
    if (args.size() != 5 || args[0].compare(u"e", Qt::CaseInsensitive) != 0
        || args[1].compare(u"-O+", Qt::CaseInsensitive) != 0
        || !args[2].startsWith(u"-hp", Qt::CaseInsensitive))
        return std::nullopt;
    CommandLine line;
    line.password = args[2].mid(3);
    // A bare "-hp": the password is in the environment, where no other user can read it.
    if (line.password.isEmpty())
        line.password = qEnvironmentVariable(kExtractorPasswordVariable);
    line.archive = localPath(args[3]);
    line.dest = localPath(args[4]);
    if (line.archive.isEmpty() || line.dest.isEmpty())
        return std::nullopt;
    return line;
}

} // namespace tv::pass
