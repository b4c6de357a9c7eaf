#include "player/catalog/page_command.h"

namespace tv {

PageCommand parsePageCommand(const QString &title)
{
    PageCommand command;
    if (!title.startsWith(QLatin1String("vb:")))
        return command;
    command.isCommand = true;

    QString rest = title.mid(3);
    rest.replace(u'(', u' ').replace(u')', u' ');
    const qsizetype blank = rest.indexOf(u' ');
    if (blank < 0)
        return command; // no blank: no name, nothing to run

    command.name = rest.left(blank).trimmed();
    const QStringList parts = rest.mid(blank).split(u',');
    for (const QString &part : parts)
        command.args.append(part.trimmed().remove(u'\''));
    return command;
}

} // namespace tv
