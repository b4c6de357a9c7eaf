/*
 * Makes the three demo picture books and packs them as if a person had made the book folders by
 * hand. stories() holds the fixed sentences and figure layouts. For each story, writeDemoBooks
 * calls writeBookFolder in a temporary directory: it draws the covers and page spreads with
 * QPainter, speaks each hot spot's sentence to MP3, and writes book.ini plus numbered page
 * folders. writeBook then turns that folder into the served data, and the title is spoken to
 * download/sound/bookN.mp3. demoBookEntries and demoCoverPage give the catalog the same index,
 * title, sound name and front cover.
 */
#include "tools/pack/demo_books.h"

#include "tools/pack/book.h"
#include "tools/pack/demo_figures.h"
#include "tools/pack/demo_media.h"

#include "player/content/page_templates.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

namespace tv::pack {

namespace {

using F = Figure;

// Spreads are drawn at the book window's page-opening size, so writeBook gets pictures that
// already fit it.
constexpr int kSpreadWidth = kSpreadSize.width();
constexpr int kSpreadHeight = kSpreadSize.height();
const QString kFont = QStringLiteral("Noto Sans CJK SC");

// One hot spot: the sentence it narrates (and shows), and what its picture holds.
struct Spot
{
    // The narration sentence; it is also the text printed on the hot spot's card.
    QString text;
    // Figures drawn above the sentence; when empty, the card shows the sentence alone.
    QList<Figure> figures;
};

struct Page
{
    int templateNumber;
    // Page spread in a story: drawSpread indexes spots by hot spot position, and each spot becomes
    // one numbered sound file. A page therefore needs at least as many spots as its template has
    // hot spots and as templates::mp3Number demands.
    QList<Spot> spots; // as many as the template has, in its narration order
    QList<Figure> backdrop; // drawn large where no hot spot lies (may be empty)
};

struct Story
{
    // Book index written to book.ini; it also names the temporary book folder and the title sound
    // bookN.mp3.
    int index;
    QString title;
    QColor sky;    // the colours of the book's pages
    QColor ground;
    QColor accent;
    // Figures drawn on the front cover; the back cover draws only the first one, so this must not
    // be empty.
    QList<Figure> coverFigures;
    QList<Page> pages;
};

// Three stories that together use all nine templates.
const QList<Story> &stories()
{
    // Built once on the first call. Book 1 uses templates 1 to 5 and book 2 uses 6 to 9; book 3
    // reuses 8, 1, 9 and 7. Page 5 of book 1 has empty spots and a backdrop, so its picture lies
    // outside the cards.
    static const QList<Story> all{
        {1, QStringLiteral("小兔子找朋友"), QColor(0xc8, 0xe6, 0xff), QColor(0xb9, 0xe4, 0x8a),
         QColor(0x43, 0xa0, 0x47), {F::Rabbit, F::Bear},
         {
             {1, {{QStringLiteral("春天来了，草地绿油油的。"), {F::Sun, F::Flower}},
                  {QStringLiteral("小兔子蹦蹦跳跳地出了门。"), {F::Rabbit}},
                  {QStringLiteral("它想找一个好朋友，一起玩耍。"), {F::Rabbit, F::Flower}}}, {}},
             {2, {{QStringLiteral("小兔子遇见了小鸟。"), {F::Bird}},
                  {QStringLiteral("小鸟在树上唱歌。"), {F::Tree}},
                  {QStringLiteral("小兔子问：我们做朋友好吗？"), {F::Rabbit}},
                  {QStringLiteral("小鸟说：好呀，可是我要去飞翔。"), {F::Bird}},
                  {QStringLiteral("小鸟飞走了，小兔子继续往前走。"), {F::Cloud, F::Bird, F::Cloud}}},
              {}},
             {3, {{QStringLiteral("咦，这是谁？"), {F::Frog}},
                  {QStringLiteral("池塘边，小青蛙呱呱叫。"), {}},
                  {QStringLiteral("小青蛙说：我要去游泳啦！扑通，它跳进了水里。"), {F::Frog, F::Water}}},
              {}},
             {4, {{QStringLiteral("小兔子有点难过，坐在大树下。"), {F::Tree, F::Rabbit}},
                  {QStringLiteral("这时，一只小熊走了过来。"), {F::Bear}},
                  {QStringLiteral("小熊说：我也在找朋友呢！"), {}}},
              {}},
             {5, {{QStringLiteral("从此它们天天一起玩"), {}},
                  {QStringLiteral("小兔子找到了好朋友"), {}}},
              {F::Rabbit, F::Heart, F::Bear}},
         }},
        {2, QStringLiteral("小鸭子学游泳"), QColor(0xb3, 0xe5, 0xfc), QColor(0x81, 0xd4, 0xfa),
         QColor(0x02, 0x88, 0xd1), {F::Duck, F::Water},
         {
             {6, {{QStringLiteral("鸭妈妈带着小鸭子来到河边。"), {F::Duck, F::Duck}},
                  {QStringLiteral("河水清清。"), {}},
                  {QStringLiteral("小鱼游来游去。"), {}},
                  {QStringLiteral("小鸭子站在岸上，不敢下水。"), {}},
                  {QStringLiteral("鸭妈妈说：别怕，跟着我！"), {F::Duck, F::Water}}},
              {}},
             {7, {{QStringLiteral("小鸭子鼓起勇气，扑通一声跳进了水里。"), {F::Duck, F::Water, F::Fish}}},
              {}},
             {8, {{QStringLiteral("小鸭子用小脚掌划呀划。"), {}},
                  {QStringLiteral("哇，它浮起来了，游得真快！"), {F::Fish, F::Duck, F::Fish}}},
              {}},
             {9, {{QStringLiteral("小鸭子和小鱼一起游泳。"), {F::Duck, F::Fish}},
                  {QStringLiteral("鸭妈妈笑了：你真勇敢！"), {F::Duck, F::Sun}}},
              {}},
         }},
        {3, QStringLiteral("月亮船"), QColor(0x28, 0x35, 0x93), QColor(0x3f, 0x51, 0xb5),
         QColor(0xff, 0xca, 0x28), {F::Moon, F::Cat, F::Star},
         {
             {8, {{QStringLiteral("天黑了，星星一颗一颗亮起来。"), {}},
                  {QStringLiteral("弯弯的月亮，像一只小船。"), {F::Star, F::Moon, F::Star}}},
              {}},
             {1, {{QStringLiteral("小猫坐在窗前看月亮。"), {F::Cat}},
                  {QStringLiteral("它想：要是能坐上月亮船就好了。"), {F::Moon}},
                  {QStringLiteral("小猫闭上眼睛，慢慢睡着了。"), {F::Cat, F::Star}}},
              {}},
             {9, {{QStringLiteral("梦里，小猫坐上了月亮船。"), {F::Cat, F::Moon}},
                  {QStringLiteral("月亮船在星星中间轻轻地摇。"), {F::Star, F::Star}}},
              {}},
             {7, {{QStringLiteral("天亮了，太阳公公出来了。小猫说：早上好！"), {F::Sun, F::Cat}}},
              {}},
         }},
    };
    return all;
}

QFont font(int pixelSize, bool bold)
{
    QFont f(kFont);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// Draws text as large as fits in box (wrapped), from maxSize down to 12 pixels.
void drawFittedText(QPainter &painter, const QRectF &box, const QString &text, int maxSize,
                    const QColor &colour)
{
    int size = maxSize;
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // Shrinks the font one pixel at a time until the wrapped bounding box fits the box. For
    // example, a maxSize of 30 that first fits at 24 stops at 24. If nothing fits, the loop ends
    // at 12 and the text is drawn at 12 even if it overflows.
    for (; size > 12; --size) {
        painter.setFont(font(size, true));
        const QRectF needed = painter.boundingRect(box, flags, text);
        if (needed.width() <= box.width() && needed.height() <= box.height())
            break;
    }
    // Sets the font again because a loop that ran out left it at 13, not at the final size of 12.
    painter.setFont(font(size, true));
    painter.setPen(colour);
    painter.drawText(box, flags, text);
}

void drawBackground(QPainter &painter, const Story &story)
{
    QLinearGradient sky(0, 0, 0, kSpreadHeight);
    sky.setColorAt(0, story.sky);
    // The stops at 0.72 and 0.73 give an almost hard horizon: sky above 72 % of the height, ground
    // below.
    sky.setColorAt(0.72, story.sky.lighter(115));
    sky.setColorAt(0.73, story.ground);
    sky.setColorAt(1, story.ground.darker(110));
    painter.fillRect(QRect(0, 0, kSpreadWidth, kSpreadHeight), sky);
    // The fold between the two pages.
    QLinearGradient fold(kSpreadWidth / 2 - 14, 0, kSpreadWidth / 2 + 14, 0);
    // A 28-pixel band centred on the middle, clear at its edges and darkest (alpha 60) in the
    // centre, suggests the page fold.
    fold.setColorAt(0, QColor(0, 0, 0, 0));
    fold.setColorAt(0.5, QColor(0, 0, 0, 60));
    fold.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(QRect(kSpreadWidth / 2 - 14, 0, 28, kSpreadHeight), fold);
}

// One hot spot's panel: a rounded card with the picture above and the sentence below; a card
// too small or narrow for a picture holds the sentence alone.
void drawSpot(QPainter &painter, const QRect &area, const Spot &spot, const Story &story)
{
    // The card is inset 4 pixels from the hot spot rectangle, and the content a further 10
    // horizontally and 8 vertically.
    const QRectF card = QRectF(area).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(story.accent, 3));
    painter.setBrush(QColor(255, 255, 255, 215));
    painter.drawRoundedRect(card, 16, 16);
    const QRectF inner = card.adjusted(10, 8, -10, -8);
    // A picture is drawn only if the spot has figures and the inner area is at least 100 wide and
    // 120 high; otherwise the sentence gets the whole card at up to 30 px.
    const bool roomForPicture = !spot.figures.isEmpty() && inner.height() >= 120
        && inner.width() >= 100;
    if (!roomForPicture) {
        drawFittedText(painter, inner, spot.text, 30, QColor(0x4a, 0x3b, 0x2a));
        return;
    }
    // The sentence strip takes 30 % of the inner height, clamped to 44..90: a height of 200 gives
    // 60, 120 gives 44 and 400 gives 90.
    const qreal textHeight = std::clamp(inner.height() * 0.3, 44.0, 90.0);
    drawFigures(painter, inner.adjusted(0, 0, 0, -textHeight), spot.figures);
    drawFittedText(painter, QRectF(inner.left(), inner.bottom() - textHeight, inner.width(),
                                   textHeight),
                   spot.text, 28, QColor(0x4a, 0x3b, 0x2a));
}

QImage drawSpread(const Story &story, const Page &page)
{
    QImage image(kSpreadWidth, kSpreadHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawBackground(painter, story);
    // The backdrop is drawn before the cards, so any card over the rectangle (40, 110, 400, 330)
    // covers it.
    if (!page.backdrop.isEmpty())
        drawFigures(painter, QRectF(40, 110, 400, 330), page.backdrop);
    // Cards are placed on the template's hot spot label rectangles; page.spots.at(i) requires a
    // spot for every hot spot of the template.
    const QList<templates::HotSpot> spots = templates::hotSpots(page.templateNumber);
    for (qsizetype i = 0; i < spots.size(); ++i)
        drawSpot(painter, spots.at(i).label, page.spots.at(i), story);
    return image;
}

// A cover spread: the cover page on one half (the right for the front, the left for the back),
// the other half dark, as the closed book lies in its frame.
QImage drawCover(const Story &story, bool front)
{
    QImage image(kSpreadWidth, kSpreadHeight, QImage::Format_RGB32);
    image.fill(QColor(0x1b, 0x1b, 0x1b));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The front puts the page on the right half (x from kSpreadWidth / 2) and the back on the left
    // (x from 0); the other half keeps the dark fill.
    const QRect page(front ? kSpreadWidth / 2 : 0, 0, kSpreadWidth / 2, kSpreadHeight);
    QLinearGradient paper(page.topLeft(), page.bottomLeft());
    paper.setColorAt(0, story.sky);
    paper.setColorAt(1, story.ground);
    painter.fillRect(page, paper);
    painter.setPen(QPen(story.accent, 8));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(page).adjusted(16, 16, -16, -16), 20, 20);
    if (front) {
        drawFigures(painter, QRectF(page).adjusted(40, 170, -40, -150), story.coverFigures);
        painter.setBrush(QColor(255, 255, 255, 225));
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(page.left() + 40, 50, page.width() - 80, 100), 18, 18);
        drawFittedText(painter, QRectF(page.left() + 50, 55, page.width() - 100, 90), story.title,
                       48, story.accent.darker(130));
        drawFittedText(painter,
                       QRectF(page.left() + 40, kSpreadHeight - 110, page.width() - 80, 50),
                       QStringLiteral("童书乐园 · 有声绘本"), 22, Qt::white);
    } else {
        drawFigures(painter, QRectF(page).adjusted(140, 180, -140, -240),
                    {story.coverFigures.first()});
        drawFittedText(painter, QRectF(page.left() + 40, 360, page.width() - 80, 70),
                       QStringLiteral("完"), 56, story.accent.darker(130));
        drawFittedText(painter, QRectF(page.left() + 40, 440, page.width() - 80, 40),
                       QStringLiteral("谢谢你和我一起读书！"), 22, Qt::white);
    }
    return image;
}

Result<void> saveImage(const QImage &image, const QString &path)
{
    // The format is always PNG, whatever the extension of path.
    if (!image.save(path, "PNG"))
        return failure("cannot write " + path);
    return {};
}

Result<void> saveBytes(const QByteArray &bytes, const QString &path)
{
    QFile file(path);
    // A short write counts as a failure just like a failed open.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return failure("cannot write " + path);
    return {};
}

// A page folder of a story: page.ini, the spread and the narration of its hot spots.
Result<void> writePageFolder(const Story &story, const Page &page, const QString &folder)
{
    // mkpath also creates missing parent folders.
    if (!QDir().mkpath(folder))
        return failure("cannot create " + folder);
    if (Result<void> saved = saveBytes(
            QStringLiteral("[page]\ntemplate=%1\n").arg(page.templateNumber).toUtf8(),
            folder + "/page.ini");
        !saved)
        return saved;
    if (Result<void> saved = saveImage(drawSpread(story, page), folder + "/spread.png"); !saved)
        return saved;
    for (qsizetype k = 0; k < page.spots.size(); ++k) {
        const Result<QByteArray> mp3 = speakMp3(page.spots.at(k).text);
        if (!mp3)
            return failure(mp3.error());
        // Spot k is saved as k + 1, so spot 0 becomes 1.mp3, matching the 1.mp3 to n.mp3 names the
        // reader requires.
        if (Result<void> saved = saveBytes(*mp3, folder + '/' + QString::number(k + 1) + ".mp3");
            !saved)
            return saved;
    }
    return {};
}

// The book folder of a story, as a person would make it by hand.
Result<void> writeBookFolder(const Story &story, const QString &folder)
{
    QDir dir(folder);
    // The title is written without quoting; a title holding a comma is read as a list and joined
    // back by the reader's iniText.
    const QString ini =
        QStringLiteral("[book]\nindex=%1\ntitle=%2\nfront=front.png\nback=back.png\n")
            .arg(story.index)
            .arg(story.title);
    if (Result<void> saved = saveBytes(ini.toUtf8(), dir.filePath(QStringLiteral("book.ini")));
        !saved)
        return saved;
    for (const bool front : {true, false}) {
        const QString name = front ? QStringLiteral("front.png") : QStringLiteral("back.png");
        if (Result<void> saved = saveImage(drawCover(story, front), dir.filePath(name)); !saved)
            return saved;
    }
    for (qsizetype i = 0; i < story.pages.size(); ++i) {
        // Folder names are two-digit and zero-padded (i = 0 gives "01"), so the reader's
        // name-order sort keeps page order up to 99 pages.
        const QString pageFolder =
            dir.filePath(QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')));
        if (Result<void> written = writePageFolder(story, story.pages.at(i), pageFolder);
            !written)
            return written;
    }
    return {};
}

QString titleSound(int index)
{
    // Index 2 gives "book2.mp3". The catalog command and writeDemoBooks both take the name from
    // here, so the link and the written file agree.
    return QStringLiteral("book%1.mp3").arg(index);
}

} // namespace

QList<DemoBookEntry> demoBookEntries()
{
    QList<DemoBookEntry> entries;
    for (const Story &story : stories())
        entries.append({story.index, story.title, titleSound(story.index)});
    return entries;
}

QImage demoCoverPage(int index)
{
    for (const Story &story : stories()) {
        if (story.index == index)
            return drawCover(story, true)
                .copy(kSpreadWidth / 2, 0, kSpreadWidth / 2, kSpreadHeight);
    }
    return {};
}

Result<void> writeDemoBooks(const DemoFolder &folder)
{
    // The temporary book folders only need to last until writeBook has read them; they are deleted
    // when work goes out of scope.
    const QTemporaryDir work;
    if (!work.isValid())
        return failure("no temporary folder");
    for (const Story &story : stories()) {
        const QString bookFolder = work.filePath(QString::number(story.index));
        if (!QDir().mkpath(bookFolder))
            return failure("cannot create " + bookFolder);
        if (Result<void> written = writeBookFolder(story, bookFolder); !written)
            return written;
        // writeBook writes into the data folder's root; its refusal is prefixed with the story's
        // title.
        if (const Result<QString> book = writeBook(bookFolder, folder.root()); !book)
            return failure("book " + story.title.toStdString() + ": " + book.error());
        // Spoken title that the catalog shelf plays when a book is clicked, saved under
        // titleSound's name.
        const Result<QByteArray> mp3 = speakMp3(story.title);
        if (!mp3)
            return failure(mp3.error());
        if (Result<void> written = folder.write("download/sound/" + titleSound(story.index), *mp3);
            !written)
            return written;
    }
    return {};
}

} // namespace tv::pack
