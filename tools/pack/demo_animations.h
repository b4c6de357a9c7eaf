#pragma once

#include "tools/pack/demo_folder.h"

#include <QList>
#include <QString>

// The demo library's animation column: three short movies of our own, enciphered in
// "download/res/swf/", listed for the animation window under list id 7.
namespace tv::pack {

// The list id of the demo animations.
inline constexpr int kDemoAnimationList = 7;

// The movies, their list "client/swf/7.txt" and nothing else.
Result<void> writeDemoAnimations(const DemoFolder &folder);

// The catalog page's animation column: for each movie its title and the page command that
// starts it.
struct DemoAnimationLink
{
    QString title;
    QString command;
};
QList<DemoAnimationLink> demoAnimationLinks();

} // namespace tv::pack
