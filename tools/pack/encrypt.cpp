// Content containers for people who prepare content: "encrypt PLAIN CONTAINER" and
// "decrypt CONTAINER PLAIN". Unlike the player, the tool says why a file was refused.
#include "tools/pack/command.h"

#include "player/content/crypt_file.h"

namespace tv::pack {

namespace {

using tv::content::CryptResult;

// One direction of the cipher; a failure is explained on stderr in one line.
int crypt(const QStringList &args, bool encrypt)
{
    if (args.size() != 2)
        return fail("toviread-pack", encrypt ? "usage: encrypt PLAIN CONTAINER"
                                             : "usage: decrypt CONTAINER PLAIN");
    const QString &source = args.at(0);
    const QString &target = args.at(1);
    const CryptResult result = encrypt ? tv::content::cryptFile(source, target, true)
                                       : tv::content::cryptFile(target, source, false);
    if (result == CryptResult::Done)
        return 0;
    const QString &file = result == CryptResult::WriteFailed ? target : source;
    return fail("toviread-pack", (file + ": " + tv::content::describe(result)).toStdString());
}

} // namespace

int runEncrypt(const QStringList &args)
{
    return crypt(args, true);
}

int runDecrypt(const QStringList &args)
{
    return crypt(args, false);
}

} // namespace tv::pack
