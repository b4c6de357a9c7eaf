/*
 * Gets animation play lists from the client server, keeps them per list id in programValues for
 * the rest of the run, and splits them at commas. It also gives each entry's file name.
 */
#include "player/animation/animation_list.h"

#include "platform/settings.h"
#include "player/session/content_list.h"
#include "player/session/post_request.h"
#include "player/session/program_values.h"

namespace tv {

namespace {

constexpr int kFirstListId = 7;
constexpr int kLastListId = 50;

} // namespace

std::optional<QStringList> animationList(int listId)
{
    // The id also indexes animationLists, so only ids 7 to 50 ever reach it.
    if (listId < kFirstListId || listId > kLastListId)
        return std::nullopt;
    QString &kept = programValues().animationLists[size_t(listId)];
    // An empty kept text also stands for an answer without the marker, so such a list is requested
    // again on the next call.
    if (kept.isEmpty()) {
        // The list follows the answer's first "00000000" marker, up to the next one.
        const QString answer =
            postRequest(Settings::current().clientServer() + "/content.jsp?big_detail_id=" +
                            QString::number(listId) + "&commond1=1",
                        QString());
        const QStringList parts = answer.split(QStringLiteral("00000000"));
        if (parts.size() > 1)
            kept = parts[1];
    }
    // Example: a kept "a,b," gives "a", "b" and an empty last element.
    return kept.isEmpty() ? QStringList() : kept.split(u',');
}

QString animationFileOf(const QString &entry)
{
    return entrySubFields(entry).value(1);
}

} // namespace tv
