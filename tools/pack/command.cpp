/*
 * Reports a failed command as one "who: why" line on stderr and returns exit code 1.
 */
#include "tools/pack/command.h"

#include <QTextStream>

namespace tv::pack {

int fail(const char *who, const std::string &why)
{
    QTextStream(stderr) << who << ": " << QString::fromStdString(why) << '\n';
    return 1;
}

} // namespace tv::pack
