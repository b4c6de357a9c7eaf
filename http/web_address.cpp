/*
 * Reads address text into URLs, tells which ones the transfers can fetch, and percent-encodes
 * query values.
 */
#include "http/web_address.h"

namespace tv {

QUrl webAddress(const QString &text)
{
    // The query or fragment starts at whichever of "?" or "#" comes first; for "a\b#c?d" that is
    // "#" at index 3.
    qsizetype end = text.indexOf(QLatin1Char('?'));
    const qsizetype fragment = text.indexOf(QLatin1Char('#'));
    if (end < 0 || (fragment >= 0 && fragment < end))
        end = fragment;
    if (end < 0)
        end = text.size();
    QString normalized = text;
    // Only backslashes before that point become "/", so "x\y?p=\q" becomes "x/y?p=\q".
    for (qsizetype i = 0; i < end; ++i) {
        if (normalized[i] == QLatin1Char('\\'))
            normalized[i] = QLatin1Char('/');
    }
    return QUrl(normalized);
}

bool isFetchable(const QUrl &address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !address.host().isEmpty();
}

QString queryValue(const QString &value)
{
    // Every character except letters, digits and "-._~" is encoded, so "a&b" becomes "a%26b".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace tv
