#pragma once

#include "swf/swf_reader.h"

#include <QByteArray>
#include <QString>

// Frame control for ActionScript 1/2 movies. The Flash player we run has no frame API, so a
// small movie of our own is loaded into a high level beside the movie; it offers the
// movie's timeline to the page through ExternalInterface callbacks:
//   tvState()    -> "frame,total,playing" (frame counted from 1, playing 1 or 0)
//   tvGoto(n)    -> goes to frame n (from 1) and stops there
//   tvPlay()     -> plays on from the current frame
//   tvStop()     -> stops at the current frame
//   tvLoop(flag) -> whether the movie starts again after its last frame
namespace tv::swf {

// The level the controller is loaded into, far above anything a movie loads itself.
inline constexpr auto kControllerLevel = "_level9999";

// The controller movie (SWF 8, the first version with ExternalInterface).
QByteArray controllerMovie();

// A copy of movie, uncompressed, whose first frame tells the page it runs (FSCommand
// "tvShown") and loads the controller from controllerUrl into kControllerLevel (once, even
// when frame 1 runs again).
QByteArray movieWithController(const Movie &movie, const QString &controllerUrl);

} // namespace tv::swf
