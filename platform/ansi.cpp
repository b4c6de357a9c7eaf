#include "platform/ansi.h"

#include <iconv.h>

#include <cerrno>
#include <algorithm>

namespace tv::ansi {

namespace {

constexpr auto kCodePage = "CP936";

// An iconv descriptor owned for one conversion.
class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts [in, in + inLeft) and calls onInvalid for every sequence it cannot take;
    // onInvalid returns how many input bytes to skip and appends its replacement.
    template<typename OnInvalid>
    QByteArray run(const char *in, size_t inLeft, OnInvalid onInvalid)
    {
        QByteArray out;
        char buffer[4096];
        char *src = const_cast<char *>(in);
        while (inLeft > 0) {
            char *dst = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &src, &inLeft, &dst, &outLeft);
            out.append(buffer, dst - buffer);
            if (rc != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace and skip.
            const size_t skip = std::min(inLeft, onInvalid(src, inLeft, out));
            src += skip;
            inLeft -= skip;
        }
        char *dst = buffer;
        size_t outLeft = sizeof buffer;
        iconv(m_cd, nullptr, nullptr, &dst, &outLeft);
        out.append(buffer, dst - buffer);
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray fromUnicode(const QString &text)
{
    if (text.isEmpty())
        return {};
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray utf32(reinterpret_cast<const char *>(ucs4.constData()), ucs4.size() * 4);
    Converter conv(kCodePage, "UTF-32LE");
    if (!conv.valid())
        return text.toLatin1();
    // One unconvertible code point (4 bytes of UTF-32) becomes one "?".
    return conv.run(utf32.constData(), utf32.size(), [](const char *, size_t, QByteArray &out) {
        out.append('?');
        return size_t{4};
    });
}

QString toUnicode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    Converter conv("UTF-8", kCodePage);
    if (!conv.valid())
        return QString::fromLatin1(bytes);
    const QByteArray utf8 =
        conv.run(bytes.constData(), bytes.size(), [](const char *, size_t, QByteArray &out) {
            out.append("\xEF\xBF\xBD");
            return size_t{1};
        });
    return QString::fromUtf8(utf8);
}

qsizetype byteLength(const QString &text)
{
    return fromUnicode(text).size();
}

} // namespace tv::ansi
