// toviread-pack book BOOK DATA: turns a book folder (tools/pack/book_source.h, README) into the
// files the reference servers serve: one page archive per page in download/res, the two
// enciphered covers in images/cover_image and the content list client/content/N.txt. Everything
// is made in a staging folder inside DATA first and moved into place only when the whole book
// was made, so a refused or failed book writes nothing.
#include "tools/pack/book.h"

#include "tools/pack/book_source.h"
#include "tools/pack/command.h"
#include "tools/pack/gif_writer.h"

#include "rar/rar5/writer.h"
#include "platform/settings.h"
#include "player/content/crypt_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <filesystem>
#include <vector>

namespace tv::pack {

namespace {

// The page picture as the book window shows it: a GIF of the spread size. A GIF of that size
// is taken as it is; anything else is scaled.
Result<QByteArray> spreadGif(const QString &picture)
{
    QImageReader reader(picture);
    if (reader.format() == "gif" && reader.size() == kSpreadSize) {
        QFile file(picture);
        if (!file.open(QIODevice::ReadOnly))
            return failure("cannot read " + picture);
        return file.readAll();
    }
    const QImage image = reader.read();
    if (image.isNull())
        return failure("not a picture: " + picture + " (" + reader.errorString() + ")");
    return encodeGif(image.scaled(kSpreadSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

Result<void> writeFile(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return failure("cannot write " + path);
    return {};
}

// A picture made into the enciphered GIF at container, by way of a plain copy in work.
Result<void> encipheredPicture(const QString &picture, const QString &work,
                               const QString &container)
{
    const Result<QByteArray> gif = spreadGif(picture);
    if (!gif)
        return failure(gif.error());
    const QString plain = work + '/' + QFileInfo(container).fileName();
    if (Result<void> written = writeFile(plain, *gif); !written)
        return written;
    return encipher(plain, container);
}

// One page archive: 1.gif and the narration files, each enciphered, in a RAR5 archive with
// encrypted headers.
Result<void> pageArchive(const PageSource &page, const QString &work, const QString &archive)
{
    const QString plain = work + "/plain";
    const QString sealed = work + "/sealed";
    if (!QDir().mkpath(plain) || !QDir().mkpath(sealed))
        return failure("cannot create " + work);
    std::vector<rar::rar5::WriterFile> files;
    if (Result<void> picture = encipheredPicture(page.spread, plain, sealed + "/1.gif"); !picture)
        return picture;
    files.push_back({(sealed + "/1.gif").toStdString(), "1.gif"});
    for (qsizetype i = 0; i < page.sounds.size(); ++i) {
        const QString name = QString::number(i + 1) + ".mp3";
        if (Result<void> sound = encipher(page.sounds.at(i), sealed + '/' + name); !sound)
            return sound;
        files.push_back({(sealed + '/' + name).toStdString(), name.toStdString()});
    }
    const Result<void> written = rar::rar5::writeArchive(
        archive.toStdString(), files, Settings::current().archivePassword().toStdString());
    if (!written)
        return failure(archive.toStdString() + ": " + written.error());
    return {};
}

// Moves every staged file into the same place under data.
Result<void> publish(const QString &staging, const QStringList &relativePaths,
                     const QString &data)
{
    for (const QString &relative : relativePaths) {
        const QString target = QDir(data).filePath(relative);
        if (!QDir().mkpath(QFileInfo(target).path()))
            return failure("cannot create " + QFileInfo(target).path());
        std::error_code code;
        std::filesystem::rename(QFile::encodeName(QDir(staging).filePath(relative)).toStdString(),
                                QFile::encodeName(target).toStdString(), code);
        if (code)
            return failure("cannot write " + target + ": " + QString::fromStdString(code.message()));
    }
    return {};
}

} // namespace

Result<void> encipher(const QString &plain, const QString &container)
{
    const content::CryptResult result = content::cryptFile(plain, container, true);
    if (result != content::CryptResult::Done)
        return failure(plain + ": " + content::describe(result));
    return {};
}

QString pageArchiveName(int bookIndex, int pageNumber)
{
    return QStringLiteral("b%1p%2.tovi").arg(bookIndex).arg(pageNumber, 2, 10, QLatin1Char('0'));
}

Result<QString> writeBook(const QString &bookFolder, const QString &dataFolder)
{
    const Result<BookSource> book = readBookSource(bookFolder);
    if (!book)
        return failure(book.error());
    if (!QDir().mkpath(dataFolder))
        return failure("cannot create " + dataFolder);
    QTemporaryDir staging(QDir(dataFolder).filePath(QStringLiteral(".book-XXXXXX")));
    if (!staging.isValid())
        return failure("cannot create a staging folder in " + dataFolder);
    const QString stage = staging.path();

    QStringList made;
    const QString covers = QStringLiteral("images/cover_image/");
    for (const QString &folder :
         {covers, QStringLiteral("download/res"), QStringLiteral("client/content")}) {
        if (!QDir(stage).mkpath(folder))
            return failure("cannot create " + QDir(stage).filePath(folder));
    }
    const QString index = QString::number(book->index);
    for (const auto &[picture, name] : {std::pair{book->front, index + "m.gif"},
                                        std::pair{book->back, index + "d.gif"}}) {
        const Result<void> cover = encipheredPicture(picture, stage, stage + '/' + covers + name);
        if (!cover)
            return failure(cover.error());
        made.append(covers + name);
    }

    QString list;
    for (qsizetype i = 0; i < book->pages.size(); ++i) {
        const PageSource &page = book->pages.at(i);
        const int number = static_cast<int>(i + 1);
        const QString archive = pageArchiveName(book->index, number);
        const QString relative = "download/res/" + archive;
        const Result<void> written = pageArchive(page, stage + "/page" + QString::number(number),
                                                 stage + '/' + relative);
        if (!written)
            return failure(written.error());
        made.append(relative);
        list += archive + "||" + QString::number(page.templateNumber) + "||"
            + QString::number(number) + ";\r\n";
    }
    const QString listPath = "client/content/" + index + ".txt";
    if (const Result<void> written = writeFile(stage + '/' + listPath, list.toUtf8()); !written)
        return failure(written.error());
    made.append(listPath);

    if (const Result<void> published = publish(stage, made, dataFolder); !published)
        return failure(published.error());
    return QStringLiteral("book %1 \"%2\": %3 pages, %4 to %5")
        .arg(index, book->title)
        .arg(book->pages.size())
        .arg(pageArchiveName(book->index, 1),
             pageArchiveName(book->index, static_cast<int>(book->pages.size())));
}

int runBook(const QStringList &args)
{
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: toviread-pack book BOOK DATA\n";
        return 2;
    }
    const Result<QString> summary = writeBook(args.at(0), args.at(1));
    if (!summary)
        return fail("toviread-pack book", summary.error());
    QTextStream(stdout) << *summary << '\n';
    return 0;
}

} // namespace tv::pack
