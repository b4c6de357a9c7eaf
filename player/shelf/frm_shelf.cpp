#include "player/shelf/frm_shelf.h"

#include "controls/image_control.h"
#include "platform/modal.h"
#include "platform/screen_layout.h"
#include "platform/store.h"
#include "platform/twips.h"
#include "player/book/frm_play.h"
#include "player/book/progress_keeper.h"
#include "player/book/reading_progress.h"
#include "player/session/program_values.h"
#include "player/shelf/shelf_tile.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace tv::shelf {

namespace {

// The catalog pages' colours: cream paper, chocolate text. The shelf paints them itself and
// gives them to its own labels only: a palette or style sheet of the window would pass on to
// the book window it opens.
constexpr QRgb kPaper = 0xfffff8e7;
constexpr QRgb kInk = 0xffd2691e;
constexpr int kHeadingHeight = 70;
constexpr int kGap = 30;
constexpr int kButtonHeight = 30;

// Where the book window opens for book, offline: the place kept for the user who last logged in
// on this computer; none yet, the cover, and nothing is kept.
book::ProgressKeeper offlineProgress(const Store &store, int index, int pageCount)
{
    const Result<QString> file = book::progressFile(store.root(), lastUser(store.root()));
    if (!file)
        return {};
    return book::ProgressKeeper(*file, index, pageCount);
}

} // namespace

frmShelf::frmShelf(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_heading(new QLabel(QStringLiteral("离线书架"), this)),
      m_imgCloseMove(new controls::ImageControl(this)),
      m_scroll(new QScrollArea(this)),
      m_grid(new QWidget),
      m_emptyNote(new QLabel(QStringLiteral("还没有下载好的书"), m_grid))
{
    setWindowTitle(QStringLiteral("toviread"));
    QPalette ink = m_heading->palette();
    ink.setColor(QPalette::WindowText, QColor::fromRgb(kInk));
    m_heading->setPalette(ink);
    m_emptyNote->setPalette(ink);
    QFont font = m_heading->font();
    font.setPointSize(20);
    font.setBold(true);
    m_heading->setFont(font);
    m_heading->setAlignment(Qt::AlignCenter);
    m_imgCloseMove->resize(twipsToPixels(300), twipsToPixels(210));
    m_imgCloseMove->setArtwork("button_close");
    m_imgCloseMove->setToolTip(QStringLiteral("关闭"));
    connect(m_imgCloseMove, &controls::ImageControl::clicked, this, &QWidget::close);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidget(m_grid);
    m_scroll->setWidgetResizable(false);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid->setAutoFillBackground(false);
    m_emptyNote->setFont(font);
    m_emptyNote->hide();
    setGeometry(screenLayout(primaryScreenSize(), 650).window);
    refill();
}

frmShelf::~frmShelf() = default;

void frmShelf::refill()
{
    qDeleteAll(m_tiles);
    qDeleteAll(m_deleteButtons);
    m_tiles.clear();
    m_deleteButtons.clear();
    const Store store = Store::current();
    m_books = shelfBooks(store);
    for (const ShelfBook &book : m_books) {
        // The covers are enciphered in the store; the decoded copies live in the scratch folder,
        // which a closed book window empties, so they are decoded at every fill.
        decodeCovers(store, book.index);
        // The front cover picture is a spread whose right page is the cover itself.
        const QPixmap spread(decodedCover(store, book.index, 'm'));
        const QPixmap cover =
            spread.copy(spread.width() / 2, 0, spread.width() - spread.width() / 2, spread.height());
        auto *tile = new ShelfTile(cover, book.title, sizeText(book.bytes), m_grid);
        tile->installEventFilter(this);
        const int position = int(m_tiles.size());
        connect(tile, &QAbstractButton::clicked, this, [this, position] { openBook(position); });
        auto *remove = new QPushButton(QStringLiteral("删除"), m_grid);
        remove->setFocusPolicy(Qt::NoFocus);
        connect(remove, &QPushButton::clicked, this, [this, position] { askDelete(position); });
        m_tiles.append(tile);
        m_deleteButtons.append(remove);
        tile->show();
        remove->show();
    }
    m_emptyNote->setVisible(m_books.isEmpty());
    layOutTiles();
    focusTile(0);
}

int frmShelf::gridWidth() const
{
    // The viewport's own width follows the window's only once it is laid out.
    return width() - m_scroll->verticalScrollBar()->sizeHint().width();
}

int frmShelf::columns() const
{
    return qMax(1, (gridWidth() - kGap) / (ShelfTile::kSize.width() + kGap));
}

void frmShelf::layOutTiles()
{
    m_heading->setGeometry(0, 0, width(), kHeadingHeight);
    m_imgCloseMove->move(width() - m_imgCloseMove->width() - 10, 10);
    m_imgCloseMove->raise();
    m_scroll->setGeometry(0, kHeadingHeight, width(), height() - kHeadingHeight);
    const int cols = columns();
    const int cellWidth = ShelfTile::kSize.width() + kGap;
    const int cellHeight = ShelfTile::kSize.height() + kButtonHeight + kGap;
    const int left = qMax(kGap, (gridWidth() - cols * cellWidth + kGap) / 2);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const QPoint cell(left + (i % cols) * cellWidth, kGap + (i / cols) * cellHeight);
        m_tiles.at(i)->move(cell);
        m_deleteButtons.at(i)->setGeometry(cell.x() + 50, cell.y() + ShelfTile::kSize.height() + 4,
                                           ShelfTile::kSize.width() - 100, kButtonHeight - 6);
    }
    const int rows = (int(m_tiles.size()) + cols - 1) / cols;
    m_grid->resize(gridWidth(), qMax(rows * cellHeight + kGap, 200));
    m_emptyNote->setGeometry(0, 0, m_grid->width(), 200);
    m_emptyNote->setAlignment(Qt::AlignCenter);
}

void frmShelf::focusTile(int position)
{
    if (position < 0 || position >= m_tiles.size())
        return;
    m_tiles.at(position)->setFocus(Qt::OtherFocusReason);
    m_scroll->ensureWidgetVisible(m_tiles.at(position));
}

void frmShelf::openBook(int position)
{
    if (position < 0 || position >= m_books.size())
        return;
    const ShelfBook book = m_books.at(position);
    const Store store = Store::current();
    decodeCovers(store, book.index);
    m_pageTable = pageTableOf(store, book);
    // The book window's background unpacking walks the current content list.
    programValues().currentContentList = book.contentList;
    book::ProgressKeeper progress = offlineProgress(store, book.index, m_pageTable.pageCount());
    // As an opening does: the first two pages and the spread the book resumes at are unpacked
    // before the window opens (page k is entry k - 1).
    m_extractor.isStop = false;
    QList<int> first{0, 1};
    if (const int page = progress.startPage(); page > 0)
        first = {page - 1, page, 0, 1};
    for (const int entry : first) {
        if (entry < book.pages.size())
            m_extractor.unRAR(book.pages.at(entry).archive);
    }
    showBookWindow(*this, m_extractor, m_pageTable, std::move(progress));
    refill();
    // The keys come back to the shelf with the focus on the book just read.
    activateWindow();
    focusTile(position);
}

void frmShelf::askDelete(int position)
{
    if (position < 0 || position >= m_books.size())
        return;
    const ShelfBook book = m_books.at(position);
    const QMessageBox::StandardButton answer = QMessageBox::question(
        this, QStringLiteral("删除"),
        QStringLiteral("删除《%1》下载的内容吗？").arg(book.title),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) {
        focusTile(position);
        return;
    }
    deleteBook(Store::current(), book);
    refill();
    activateWindow();
    focusTile(qMin(position, int(m_tiles.size()) - 1));
}

bool frmShelf::eventFilter(QObject *watched, QEvent *event)
{
    const auto position = int(m_tiles.indexOf(qobject_cast<ShelfTile *>(watched)));
    if (position < 0 || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int cols = columns();
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Left:
        focusTile(position - 1);
        return true;
    case Qt::Key_Right:
        focusTile(position + 1);
        return true;
    case Qt::Key_Up:
        focusTile(position - cols);
        return true;
    case Qt::Key_Down:
        focusTile(position + cols);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        openBook(position);
        return true;
    case Qt::Key_Delete:
        askDelete(position);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void frmShelf::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor::fromRgb(kPaper));
}

void frmShelf::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOutTiles();
}

void frmShelf::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && !(windowState() & Qt::WindowMinimized))
        showMinimizedBook();
}

void frmShelf::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showMinimizedBook();
}

void frmShelf::showMinimizedBook()
{
    // A book window hidden by its own minimise button comes back with the shelf (the tray icon
    // or a restore).
    QWidget *child = programValues().minimizedChild;
    if (!child || child->isVisible())
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    child->setWindowState(Qt::WindowMaximized);
    showModal(child);
}

void frmShelf::closeEvent(QCloseEvent *event)
{
    event->accept();
    emit closed();
}

} // namespace tv::shelf
