/*
 * Paints one shelf tile. The cover is scaled into a box at the top, the title and size are centred
 * below it, and a frame is drawn while the tile has focus. The tile is a fixed-size button whose
 * text is the title.
 */
#include "player/shelf/shelf_tile.h"

#include <QPainter>

namespace tv::shelf {

namespace {

// The catalog pages' colours: cream paper, chocolate text.
constexpr QRgb kPaper = 0xfffff8e7;
constexpr QRgb kInk = 0xffd2691e;
constexpr int kCoverHeight = 230;

} // namespace

ShelfTile::ShelfTile(const QPixmap &cover, const QString &title, const QString &size,
                     QWidget *parent)
    : QAbstractButton(parent), m_cover(cover), m_size(size)
{
    setText(title);
    setFocusPolicy(Qt::StrongFocus);
    // Fixed at kSize, 200 by 300, the size the paint coordinates are laid out for.
    setFixedSize(kSize);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
}

void ShelfTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), QColor::fromRgb(kPaper));
    // For a 200-wide tile the box is 180 by 220 at (10,10). The title row starts at 232 and the
    // size row ends at 286, inside the 300 height.
    const QRect coverBox(10, 10, width() - 20, kCoverHeight - 10);
    if (!m_cover.isNull()) {
        const QPixmap scaled =
            m_cover.scaled(coverBox.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(coverBox.center() - scaled.rect().center(), scaled);
    } else {
        // Without a cover, a lighter block of the ink colour keeps the box's place.
        painter.fillRect(coverBox, QColor::fromRgb(kInk).lighter(170));
    }
    painter.setPen(QColor::fromRgb(kInk));
    QFont font = painter.font();
    font.setPointSize(12);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, kCoverHeight + 2, width(), 30), Qt::AlignCenter, text());
    font.setPointSize(9);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(0, kCoverHeight + 32, width(), 24), Qt::AlignCenter, m_size);
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgb(kInk), 4));
        painter.drawRect(rect().adjusted(2, 2, -2, -2));
    }
}

} // namespace tv::shelf
