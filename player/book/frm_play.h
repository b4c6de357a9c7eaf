#pragma once

#include <QWidget>

namespace tv {

class frmMain;

// The book window: one page spread of the opened book at a time inside a book frame, with a
// toolbar strip across the top, page turns, page templates with hot spots, narration and
// auto-play.
class frmPlay : public QWidget
{
    Q_OBJECT
public:
    explicit frmPlay(frmMain &catalog);
    ~frmPlay() override;

    // True once the close routine (or any other way of ending) has unloaded the window.
    bool isUnloaded() const { return m_unloaded; }

signals:
    // The window has been unloaded; its owner may destroy it.
    void unloaded();

private:
    frmMain &m_catalog;
    bool m_unloaded = false;
};

// Creates the book window over the catalog window, shows it modally and returns once it has
// been closed (a minimised book window stays loaded until then), then destroys it.
void showBookWindow(frmMain &catalog);

} // namespace tv
