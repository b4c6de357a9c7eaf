#pragma once

#include "base/result.h"
#include "player/book/narration_speed.h"

#include <QString>

namespace tv::book {

// The speed a user chose last, kept beside their progress file (its name with ".speed" for
// ".txt") as one word: "slow", "normal" or "fast". A missing, unreadable or foreign file
// means Normal.
QString speedFileOf(const QString &progressFile);
NarrationSpeed readSpeed(const QString &speedFile);
Result<void> writeSpeed(const QString &speedFile, NarrationSpeed speed);

} // namespace tv::book
