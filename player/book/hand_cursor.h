#pragma once

#include <QCursor>

namespace tv::book {

// The pointing hand shown over the book window's page buttons and the templates' hot spots.
QCursor handCursor();

} // namespace tv::book
