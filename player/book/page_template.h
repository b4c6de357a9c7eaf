#pragma once

#include "player/book/book_scale.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QLabel;

namespace tv {

class MediaPlayer;

namespace controls {
class ImageControl;
}

namespace book {

// A page template: laid exactly over the page spread, it shows the spread as its background
// and carries invisible hot spots that read their part of the page aloud. Moving over a hot
// spot outlines it; clicking it outlines it and plays its narration. Narrow strips along the
// right and left edges turn the page. All nine templates are this class; they differ only in
// their hot-spot layout.
class PageTemplate : public QWidget
{
    Q_OBJECT
public:
    // number: the template number, 1 to 9. player: the book window's media player.
    PageTemplate(int number, MediaPlayer &player, QWidget *parent);

    int number() const { return m_number; }

    // Lays the hot spots, their outlines, the page label and the strips out s times their
    // size, over a spread drawn that much larger; the window sizes the template to match.
    void setScale(const BookScale &scale);
    const BookScale &scale() const { return m_scale; }

    // The window's setParent: remembers the box that gets the keyboard focus back after a
    // sound has started or a click elsewhere on the template (the name setParent is
    // QWidget's own).
    void setFocusBox(QWidget *focusBox);
    // The folder of the decoded narration files and the background picture.
    void setPath(const QString &path, const QImage &pic);
    // The page number label's caption.
    void setPage(int no);
    // The number of hot spots.
    int mp3_number() const;
    // Plays the file url of the narration folder on the window's media player, then gives
    // the focus box the keyboard focus.
    void play(const QString &url);
    // Hot spot Index was clicked: only its outline shows, and its narration plays.
    void Label1_Click(int Index);

    QString g_path() const { return m_path; }
    QLabel *page() const { return m_page; }
    controls::ImageControl *Image1() const { return m_image1; }
    controls::ImageControl *Image2() const { return m_image2; }
    controls::ImageControl *Label1(int index) const;
    QWidget *shape(int index) const;

signals:
    // The right strip was clicked.
    void nextPage();
    // The left strip was clicked.
    void previousPage();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void highlight(int index);
    void giveFocus();
    void placeStrips();

    const int m_number;
    MediaPlayer &m_player;
    BookScale m_scale;
    QString m_path;
    QImage m_picture;
    QPointer<QWidget> m_focusBox;
    QLabel *m_page;
    controls::ImageControl *m_image1;
    controls::ImageControl *m_image2;
    std::vector<controls::ImageControl *> m_labels;
    std::vector<QWidget *> m_shapes;
    // The outline shown last; kept between uses of the template.
    QWidget *m_highlighted = nullptr;
};

// A template's size: the page spread, one pixel less in height.
inline constexpr QSize kTemplateSize{932, 578};

// Gives a page number label its look: centred, Goudy Bookletter 1911 bold italic 21.75 pt
// (times scale) in (255,128,128), transparent to the mouse.
void stylePageNumber(QLabel &label, double scale = 1);

} // namespace book
} // namespace tv
