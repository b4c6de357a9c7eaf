/*
 * Builds one page template widget: a background picture painted at the origin, hidden green
 * outlines under clickable hot-spot controls taken from the template's hot-spot list, and two edge
 * strips plus a page-number label raised above them. Moving over a hot spot shows its outline. A
 * click also closes the shared media player and sets it to that spot's numbered narration file in
 * the folder given by setPath. setScale lays everything out again from the unscaled hot-spot
 * geometry, and resizeEvent keeps the strips as tall as the template.
 */
#include "player/book/page_template.h"

#include "controls/image_control.h"
#include "platform/media.h"
#include "player/book/hand_cursor.h"
#include "player/content/page_templates.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tv::book {

namespace {

// Page-number label and strip geometry in unscaled template pixels; the right strip's 902 + 25
// ends at 927, inside the 932-wide template.
constexpr QRect kPageLabel{860, 6, 67, 33};
constexpr int kRightStripLeft = 902;
constexpr int kRightStripWidth = 25;
constexpr int kLeftStripWidth = 30;

// The green rounded outline around a hot spot; the mouse passes through it.
class Outline : public QWidget
{
public:
    explicit Outline(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // The pen grows with the book area's scale.
    void setScale(double scale)
    {
        // A scale of 1.5 gives a 3-pixel pen.
        m_pen = 2 * scale;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0, 128, 0), m_pen));
        // The corner radius is an eighth of the shorter side: an 80 x 40 outline gets 5-pixel
        // corners.
        const qreal radius = std::min(width(), height()) / 8.0;
        // Inset by half the pen so the whole stroke stays inside the widget and is not clipped at
        // its edges.
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(m_pen / 2, m_pen / 2, -m_pen / 2, -m_pen / 2), radius, radius);
    }

private:
    qreal m_pen = 2;
};

} // namespace

void stylePageNumber(QLabel &label, double scale)
{
    QFont font(QStringLiteral("Goudy Bookletter 1911"));
    font.setPointSizeF(21.75 * scale);
    font.setBold(true);
    font.setItalic(true);
    label.setFont(font);
    label.setAlignment(Qt::AlignCenter);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(255, 128, 128));
    label.setPalette(palette);
    label.setAttribute(Qt::WA_TransparentForMouseEvents);
}

PageTemplate::PageTemplate(int number, MediaPlayer &player, QWidget *parent)
    : QWidget(parent),
      m_number(number),
      m_player(player),
      m_page(new QLabel(this)),
      m_image1(new controls::ImageControl(this)),
      m_image2(new controls::ImageControl(this))
{
    const QCursor hand = handCursor();
    const QList<templates::HotSpot> spots = templates::hotSpots(number);
    // Outlines first, so the hot spots lie above them.
    for (const templates::HotSpot &spot : spots) {
        auto *outline = new Outline(this);
        outline->setGeometry(spot.shape);
        outline->hide();
        m_shapes.push_back(outline);
    }
    // Labels walk the same hot-spot list as the outlines, so index i ties a control to its outline
    // and to narration file i + 1.
    for (qsizetype i = 0; i < spots.size(); ++i) {
        auto *label = new controls::ImageControl(this);
        label->setGeometry(spots[i].label);
        label->setCursor(hand);
        const int index = int(i);
        connect(label, &controls::ImageControl::clicked, this,
                [this, index] { Label1_Click(index); });
        connect(label, &controls::ImageControl::mouseMoved, this,
                [this, index] { highlight(index); });
        m_labels.push_back(label);
    }

    m_page->setGeometry(kPageLabel);
    stylePageNumber(*m_page);

    m_image1->setToolTip(QStringLiteral("下一页"));
    m_image2->setToolTip(QStringLiteral("上一页"));
    connect(m_image1, &controls::ImageControl::clicked, this, &PageTemplate::nextPage);
    connect(m_image2, &controls::ImageControl::clicked, this, &PageTemplate::previousPage);
    // The strips and the page label were created before the hot-spot controls and would lie under
    // them; raising keeps them visible and clickable.
    m_image1->raise();
    m_image2->raise();
    m_page->raise();
}

void PageTemplate::setScale(const BookScale &scale)
{
    // An unchanged scale skips the relayout and the page label's restyling.
    if (scale == m_scale)
        return;
    m_scale = scale;
    // Geometry is always recomputed from the unscaled hot-spot list, so repeated scalings do not
    // compound.
    const QList<templates::HotSpot> spots = templates::hotSpots(m_number);
    for (qsizetype i = 0; i < spots.size() && size_t(i) < m_labels.size(); ++i) {
        auto *outline = static_cast<Outline *>(m_shapes[size_t(i)]);
        outline->setGeometry(scale.rect(spots[i].shape));
        outline->setScale(scale.factor());
        m_labels[size_t(i)]->setGeometry(scale.rect(spots[i].label));
    }
    m_page->setGeometry(scale.rect(kPageLabel));
    stylePageNumber(*m_page, scale.factor());
    placeStrips();
}

void PageTemplate::setFocusBox(QWidget *focusBox)
{
    m_focusBox = focusBox;
}

void PageTemplate::setPath(const QString &path, const QImage &pic)
{
    m_path = path;
    m_picture = pic;
    update();
}

void PageTemplate::setPage(int no)
{
    m_page->setText(QString::number(no));
}

int PageTemplate::mp3_number() const
{
    return int(m_labels.size());
}

void PageTemplate::play(const QString &url)
{
    // Closing first ends any narration still playing before the new file is set.
    m_player.close();
    m_player.setUrl(m_path + QLatin1Char('/') + url);
    giveFocus();
}

void PageTemplate::Label1_Click(int Index)
{
    if (Index < 0 || Index >= mp3_number())
        return;
    highlight(Index);
    // Index 0 plays "1.mp3" and index 2 plays "3.mp3", both in the folder from setPath.
    play(QString::number(Index + 1) + QStringLiteral(".mp3"));
}

controls::ImageControl *PageTemplate::Label1(int index) const
{
    return index >= 0 && index < mp3_number() ? m_labels[size_t(index)] : nullptr;
}

QWidget *PageTemplate::shape(int index) const
{
    return index >= 0 && index < mp3_number() ? m_shapes[size_t(index)] : nullptr;
}

void PageTemplate::highlight(int index)
{
    // Only one outline shows at a time: the previous one is hidden before the new one is shown.
    if (m_highlighted)
        m_highlighted->hide();
    m_highlighted = m_shapes[size_t(index)];
    m_highlighted->show();
}

void PageTemplate::giveFocus()
{
    if (m_focusBox)
        m_focusBox->setFocus();
}

void PageTemplate::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Drawn unscaled at the origin; nothing is painted until setPath supplies a picture.
    if (!m_picture.isNull())
        painter.drawImage(0, 0, m_picture);
}

void PageTemplate::mousePressEvent(QMouseEvent *event)
{
    // Any click on the template's own area returns the keyboard focus to the focus box.
    giveFocus();
    QWidget::mousePressEvent(event);
}

void PageTemplate::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Called after the base handler, so height() already holds the new height.
    placeStrips();
}

void PageTemplate::placeStrips()
{
    // The strips cover the whole height of the template.
    const QRect right = m_scale.rect(QRect(kRightStripLeft, 0, kRightStripWidth, 0));
    // The zero-height rectangles are scaled only for their left edge and width.
    const QRect left = m_scale.rect(QRect(0, 0, kLeftStripWidth, 0));
    m_image1->setGeometry(right.left(), 0, right.width(), height());
    m_image2->setGeometry(left.left(), 0, left.width(), height());
}

} // namespace tv::book
