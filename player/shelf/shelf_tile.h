#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace tv::shelf {

// One book on the offline shelf: its cover, its title and its size on disk, with a frame
// while it has the keyboard focus. A click (or the shelf's Return) opens the book.
class ShelfTile : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr QSize kSize{200, 300};

    ShelfTile(const QPixmap &cover, const QString &title, const QString &size,
              QWidget *parent = nullptr);

    QString title() const { return text(); }
    QString sizeLabel() const { return m_size; }
    bool hasCover() const { return !m_cover.isNull(); }

    QSize sizeHint() const override { return kSize; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_cover;
    QString m_size;
};

} // namespace tv::shelf
