#pragma once

#include <QString>
#include <QUrl>

// The URL scheme the Flash player's page, its Ruffle files and the movies come from. Nothing
// of the player is ever loaded from file:// or the network: a view serves exactly the names it
// registered, under toviread-flash://player/NAME (see FlashFiles).
namespace tv::flash {

inline constexpr auto kFlashScheme = "toviread-flash";
inline constexpr auto kFlashHost = "player";

// Makes the scheme known to the web engine: a secure scheme with an origin of its own, so the
// page may fetch its own files and compile WebAssembly. Every program that makes a Flash view
// calls it once, before its QApplication is made.
void registerFlashScheme();

// toviread-flash://player/name
QUrl flashUrl(const QString &name);

// The name url asks for when it is one of ours (our scheme and host, a plain name without
// query or fragment), else empty.
QString flashName(const QUrl &url);

} // namespace tv::flash
