#pragma once

class QWidget;

namespace tv {

// Shows window modally over the whole program and returns once it has been hidden or
// closed. Events keep running meanwhile, as in any modal window.
void showModal(QWidget *window);

} // namespace tv
