/*
 * Builds the demo animation column. For each row of kAnimations it speaks the narration to MP3,
 * renders a small movie with swf::demoMovie into a temporary folder and enciphers it into
 * download/res/swf/ of the data folder. After the loop it writes the list client/swf/7.txt.
 * demoAnimationLinks derives the catalog page commands from the same table, so the files written
 * and the links offered stay in step.
 */
#include "tools/pack/demo_animations.h"

#include "tools/pack/book.h"
#include "tools/pack/demo_media.h"

#include "tools/pack/demo_movie.h"

#include <QStringList>
#include <QTemporaryDir>

namespace tv::pack {

namespace {

struct DemoAnimation
{
    const char *file;
    const char *title;
    const char *speech;
    // Frame count; 60 frames at the frame rate of 12 set below last five seconds.
    int frames;
};

// Five seconds each at 12 frames per second; the window counts the last 20 frames as the end.
constexpr DemoAnimation kAnimations[] = {
    {"demo_red.swf", "红色的方块", "红色的方块跑过来啦。", 60},
    {"demo_green.swf", "绿色的三角", "绿色的三角在跳舞。", 60},
    {"demo_blue.swf", "蓝色的圆圈", "蓝色的圆圈滚呀滚。", 60},
};

} // namespace

Result<void> writeDemoAnimations(const DemoFolder &folder)
{
    // The plain movies exist only here; QTemporaryDir deletes the folder with them when work goes
    // out of scope, so only the enciphered copies remain.
    QTemporaryDir work;
    if (!work.isValid())
        return failure("no temporary folder for the animations");
    if (Result<void> made = folder.mkdir(QStringLiteral("download/res/swf")); !made)
        return made;
    // Collects one entry per movie, such as "1||demo_red.swf||红色的方块". The entries are joined with
    // "," plus a trailing ",", giving "1||…,2||…,3||…,".
    QStringList list;
    int variant = 0;
    for (const DemoAnimation &animation : kAnimations) {
        swf::DemoMovieOptions options;
        options.frames = animation.frames;
        options.frameRate = 12;
        // The movies get variants 0, 1 and 2; after the increment variant holds 1, 2 and 3, which
        // is the first field of each list entry.
        options.variant = variant++;
        const Result<QByteArray> speech = speakMp3(QString::fromUtf8(animation.speech));
        if (!speech)
            return failure(speech.error());
        options.mp3 = *speech;
        // plain names the movie's file in the temporary folder; encipher reads it from there.
        const QString plain = work.filePath(QString::fromLatin1(animation.file));
        if (Result<void> written = DemoFolder(work.path()).write(
                QString::fromLatin1(animation.file), swf::demoMovie(options));
            !written)
            return written;
        const QString relative =
            QStringLiteral("download/res/swf/") + QString::fromLatin1(animation.file);
        if (Result<void> sealed = encipher(plain, folder.path(relative)); !sealed)
            return sealed;
        // Entry: a title, the file name (the field the window reads), a caption.
        list << QStringLiteral("%1||%2||%3")
                    .arg(variant)
                    .arg(QString::fromLatin1(animation.file), QString::fromUtf8(animation.title));
    }
    // Every entry is followed by ",".
    return folder.write(QStringLiteral("client/swf/%1.txt").arg(kDemoAnimationList),
                        (list.join(u',') + u',').toUtf8());
}

QList<DemoAnimationLink> demoAnimationLinks()
{
    QList<DemoAnimationLink> links;
    // position counts from 0, so the first link is vb:OperateSWF('0','7','红色的方块','demo_red.swf').
    int position = 0;
    for (const DemoAnimation &animation : kAnimations) {
        const QString title = QString::fromUtf8(animation.title);
        links.append({title, QStringLiteral("vb:OperateSWF('%1','%2','%3','%4')")
                                 .arg(position++)
                                 .arg(kDemoAnimationList)
                                 .arg(title, QString::fromLatin1(animation.file))});
    }
    return links;
}

} // namespace tv::pack
