// "parent-pin PIN": prints the record of a parent PIN (4 to 8 digits), alone on one line, for
// ParentPin= in the settings file or TOVIREAD_PARENT_PIN. The PIN itself is never stored.
#include "tools/pack/command.h"

#include "base/result.h"
#include "signing/password_hash.h"

#include <QTextStream>

namespace tv::pack {

int runParentPin(const QStringList &args)
{
    constexpr auto kWho = "toviread-pack parent-pin";
    if (args.size() != 1)
        return fail(kWho, "usage: parent-pin PIN");
    if (!isParentPin(args.first()))
        return fail(kWho, "the PIN must be 4 to 8 digits");
    const Result<QString> record = passwordRecord(args.first());
    if (!record)
        return fail(kWho, record.error());
    QTextStream(stdout) << *record << '\n';
    return 0;
}

} // namespace tv::pack
