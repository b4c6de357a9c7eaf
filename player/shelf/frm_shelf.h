#pragma once

#include "player/book/page_table.h"
#include "player/content/archive_extractor.h"
#include "player/shelf/shelf_books.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tv {

namespace controls { class ImageControl; }

namespace shelf {

class ShelfTile;

// The offline shelf: full screen in the catalog's colours, one tile per book whose page
// archives are all in the store, read in the same book window as online reading without asking
// any server. The first book has the focus; arrow keys move it, Return or a click opens the
// book, Delete or the book's button deletes it after a confirmation. Closing a book comes back
// here; closing the shelf emits closed.
class frmShelf : public QWidget
{
    Q_OBJECT
public:
    explicit frmShelf(QWidget *parent = nullptr);
    ~frmShelf() override;

    // Reads the store's books again and lays the tiles out.
    void refill();

    // The books shown, their tiles and delete buttons (in the same order).
    const QList<ShelfBook> &books() const { return m_books; }
    const QList<ShelfTile *> &tiles() const { return m_tiles; }
    const QList<QPushButton *> &deleteButtons() const { return m_deleteButtons; }
    QLabel *emptyNote() const { return m_emptyNote; }
    controls::ImageControl *imgCloseMove() const { return m_imgCloseMove; }
    // The book window's page table while a book is open.
    const book::PageTable &pageTable() const { return m_pageTable; }

    // Opens the book at position in the book window and returns once it is closed.
    void openBook(int position);
    // Asks whether to delete the book at position and deletes it when the answer is yes.
    void askDelete(int position);

signals:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void layOutTiles();
    void focusTile(int position);
    int gridWidth() const;
    int columns() const;
    void showMinimizedBook();

    QLabel *m_heading;
    controls::ImageControl *m_imgCloseMove;
    QScrollArea *m_scroll;
    QWidget *m_grid;
    QLabel *m_emptyNote;
    QList<ShelfBook> m_books;
    QList<ShelfTile *> m_tiles;
    QList<QPushButton *> m_deleteButtons;

    ArchiveExtractor m_extractor;
    book::PageTable m_pageTable;
};

} // namespace shelf
} // namespace tv
