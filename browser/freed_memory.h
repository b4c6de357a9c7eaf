#pragma once

#include <QObject>
#include <QTimer>

namespace tv {

// Hands the memory a closed window freed back to the system.
//
// The web engine allocates with the C library's malloc, on many threads and so in many arenas;
// what a closed web view frees (its compositor's textures, the page's browser-side state) stays
// mapped in the process as free chunks between chunks still in use, which the allocator only
// returns from the top of the main heap. After an animation window closed, the player kept about
// 55 MB that way. malloc_trim(0) returns every free page of every arena; this runs it once the
// program's windows have stopped hiding for a moment, so one trim follows each close.
class FreedMemoryRelease : public QObject
{
    Q_OBJECT
public:
    // Watches the application's windows from now on.
    explicit FreedMemoryRelease(QObject *parent = nullptr);
    ~FreedMemoryRelease() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTimer m_trim;
};

} // namespace tv
