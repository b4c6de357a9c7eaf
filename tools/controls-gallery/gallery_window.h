#pragma once

#include <QWidget>

class QLabel;

namespace tv::tools {

// A developer's window showing the custom-drawn controls in each of their states: the
// switch in both sizes, on and off, with and without caption, enabled and disabled; the
// slider with every rail style, a rail picture and upright. All of them can be used; the
// last event of each kind shows at the bottom.
class GalleryWindow : public QWidget
{
public:
    explicit GalleryWindow(QWidget *parent = nullptr);

private:
    int addSwitches(int top);
    int addSliders(int top);
    QLabel *addHeading(const QString &text, int top);
    void report(const QString &event);

    QLabel *m_log;
};

} // namespace tv::tools
