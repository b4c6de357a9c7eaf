/*
 * Reads a hand-made book folder into a BookSource and stops at the first problem, with a message
 * naming the file or page. readBookSource checks book.ini (index, title, and the two cover files
 * through coverFile). It then treats every subfolder, in name order, as a page and passes each to
 * readPage. readPage checks the template in page.ini, exactly one spread picture, and the numbered
 * sounds the template needs. Every INI value goes through iniText, so text that holds a comma
 * survives, and every number goes through wholeNumber.
 */
#include "tools/pack/book_source.h"

#include "player/content/page_templates.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

#include <optional>

namespace tv::pack {

namespace {

// Upper bound of the accepted book index; wholeNumber admits no sign, which gives the lower bound
// of 0.
constexpr int kLastBookIndex = 100; // the catalog knows books 0 to 100

// A text value of an INI file. QSettings reads a value with a comma as a list; a title may
// well hold one.
QString iniText(const QSettings &ini, const QString &key)
{
    const QVariant value = ini.value(key);
    // QSettings returns a value such as "a, b" as the list [a, b]; joining the parts with ", "
    // makes it one string again, so callers always get text.
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(QStringLiteral(", ")).trimmed();
    return value.toString().trimmed();
}

// A whole decimal number, or nothing.
std::optional<int> wholeNumber(const QString &text)
{
    // Only one to six ASCII digits are accepted, so "-3", "1.5" and "1234567" are refused and the
    // value always fits an int. The text is trimmed first, so " 12 " gives 12.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return text.trimmed().toInt();
}

// An existing file named in book.ini, relative to the book folder.
Result<QString> coverFile(const QDir &book, const QSettings &ini, const QString &key)
{
    // The value is a file name relative to the book folder: front=front.png resolves to
    // BOOK/front.png. An empty value and a name that is not an existing regular file are both
    // refused.
    const QString name = iniText(ini, "book/" + key);
    if (name.isEmpty())
        return failure(book.filePath(QStringLiteral("book.ini")) + ": no " + key
                       + " cover picture");
    const QString path = book.filePath(name);
    if (!QFileInfo(path).isFile())
        return failure("cover picture not found: " + path);
    return path;
}

Result<PageSource> readPage(const QString &folder)
{
    const QDir page(folder);
    const QString iniPath = page.filePath(QStringLiteral("page.ini"));
    if (!QFileInfo(iniPath).isFile())
        return failure("page " + folder + ": no page.ini");
    const QSettings ini(iniPath, QSettings::IniFormat);
    const QString templateText = iniText(ini, QStringLiteral("page/template"));
    const std::optional<int> number = wholeNumber(templateText);
    // The text must parse as a number and templates::mp3Number must give a nonzero sound count for
    // it; the message shows the raw text, or "missing" when it is empty.
    if (!number || templates::mp3Number(*number) == 0)
        return failure("page " + folder + ": template "
                       + (templateText.isEmpty() ? QStringLiteral("missing") : templateText)
                       + " is not one of 1 to 9");

    PageSource result{folder, *number, {}, {}};
    QStringList spreads;
    for (const char *name : {"spread.png", "spread.jpg", "spread.gif"}) {
        if (QFileInfo(page.filePath(QLatin1String(name))).isFile())
            spreads.append(page.filePath(QLatin1String(name)));
    }
    // Having two spread pictures (say spread.png and spread.jpg) is refused just like having none,
    // so the page picture is never ambiguous.
    if (spreads.size() != 1)
        return failure("page " + folder
                       + ": needs exactly one of spread.png, spread.jpg, spread.gif");
    result.spread = spreads.first();

    const int needed = templates::mp3Number(*number);
    // The sounds are checked from 1.mp3 upward and the first gap is reported: a template needing 3
    // with only 1.mp3 and 3.mp3 present fails on 2.mp3. Files beyond the needed count are ignored.
    for (int i = 1; i <= needed; ++i) {
        const QString sound = page.filePath(QString::number(i) + ".mp3");
        if (!QFileInfo(sound).isFile())
            return failure(
                QStringLiteral("page %1: template %2 needs %3 sound files (1.mp3 to %3.mp3), "
                               "%4.mp3 is missing")
                    .arg(folder).arg(*number).arg(needed).arg(i));
        result.sounds.append(sound);
    }
    return result;
}

} // namespace

Result<BookSource> readBookSource(const QString &folder)
{
    const QDir book(folder);
    const QString iniPath = book.filePath(QStringLiteral("book.ini"));
    if (!QFileInfo(iniPath).isFile())
        return failure("no book.ini in " + folder);
    const QSettings ini(iniPath, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return failure(iniPath + ": cannot be read");

    BookSource result;
    const QString indexText = iniText(ini, QStringLiteral("book/index"));
    const std::optional<int> index = wholeNumber(indexText);
    if (!index || *index > kLastBookIndex)
        return failure("book index "
                       + (indexText.isEmpty() ? QStringLiteral("missing") : indexText)
                       + " is not a whole number from 0 to 100");
    result.index = *index;
    result.title = iniText(ini, QStringLiteral("book/title"));
    if (result.title.isEmpty())
        return failure(iniPath + ": no title");
    const Result<QString> front = coverFile(book, ini, QStringLiteral("front"));
    if (!front)
        return failure(front.error());
    const Result<QString> back = coverFile(book, ini, QStringLiteral("back"));
    if (!back)
        return failure(back.error());
    result.front = *front;
    result.back = *back;

    // Every subdirectory is a page, sorted by plain name, so numbers need zero-padding: "10" sorts
    // before "2", but "02" sorts before "10". A stray subfolder without page.ini fails the whole
    // book.
    const QStringList pageFolders =
        book.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (pageFolders.isEmpty())
        return failure("no page folders in " + folder);
    for (const QString &name : pageFolders) {
        const Result<PageSource> page = readPage(book.filePath(name));
        if (!page)
            return failure(page.error());
        result.pages.append(*page);
    }
    return result;
}

} // namespace tv::pack
