// Content containers for people who prepare content: "encrypt PLAIN CONTAINER" and
// "decrypt CONTAINER PLAIN". Unlike the player, the tool says why a file was refused.
#include "tools/pack/command.h"

#include "player/content/crypt_file.h"

#include <QTextStream>

namespace tv::pack {

namespace {

using tv::content::CryptResult;

// One direction of the cipher; a failure is explained on stderr in one line.
int crypt(const QStringList &args, bool encrypt)
{
    QTextStream err(stderr);
    if (args.size() != 2) {
        err << "toviread-pack: usage: "
            << (encrypt ? "encrypt PLAIN CONTAINER" : "decrypt CONTAINER PLAIN") << '\n';
        return 1;
    }
    const QString &source = args.at(0);
    const QString &target = args.at(1);
    const CryptResult result = encrypt ? tv::content::cryptFile(source, target, true)
                                       : tv::content::cryptFile(target, source, false);
    if (result == CryptResult::Done)
        return 0;
    err << "toviread-pack: " << (result == CryptResult::WriteFailed ? target : source) << ": "
        << tv::content::describe(result) << '\n';
    return 1;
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
