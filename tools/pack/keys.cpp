// Keys and signatures of program files: "keygen" prints a new Ed25519 key pair, "sign FILE
// [NAME] [--version N]" writes the signature file FILE.sig that the launcher checks before it
// installs FILE under NAME (the file's own name unless given): the signature covers name,
// version (1 unless given) and bytes, and the launcher installs only versions above the one
// it has.
#include "tools/pack/command.h"

#include "base/result.h"
#include "platform/number.h"
#include "signing/program_signature.h"
#include "signing/signature.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <limits>
#include <optional>

namespace tv::pack {

namespace {

constexpr auto kKeyEnvironment = "TOVIREAD_SIGNING_KEY";
constexpr auto kSignUsage = "usage: sign FILE [NAME] [--version N] [--key HEX]";
constexpr auto kWho = "toviread-pack";

// Writes FILE.sig for the arguments of "sign".
Result<void> sign(const QStringList &args)
{
    QString path;
    QString name;
    QString key = qEnvironmentVariable(kKeyEnvironment);
    std::optional<int> version = 1;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--key") && i + 1 < args.size())
            key = args.at(++i);
        else if (args.at(i) == QLatin1String("--version"))
            version = i + 1 < args.size() ? number::strictPositive(args.at(++i).toUtf8())
                                          : std::nullopt;
        else if (path.isEmpty())
            path = args.at(i);
        else if (name.isEmpty())
            name = args.at(i);
        else
            return failure(kSignUsage);
    }
    if (path.isEmpty())
        return failure(kSignUsage);
    if (!version)
        return failure("--version takes a whole number from 1 to "
                       + std::to_string(std::numeric_limits<int>::max()));
    if (name.isEmpty())
        name = QFileInfo(path).fileName();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return failure("NAME is a file name, without folders");
    if (key.isEmpty())
        return failure(std::string("no private key: pass --key HEX or set ") + kKeyEnvironment);

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure("cannot read " + path);
    const QByteArray sig = signature::signProgram(name, *version, file.readAll(), key);
    if (sig.isEmpty())
        return failure("the private key must be 64 hex digits");

    QSaveFile out(path + QStringLiteral(".sig"));
    if (!out.open(QIODevice::WriteOnly) || out.write(sig) != sig.size() || !out.commit())
        return failure("cannot write " + path + ".sig");
    return {};
}

} // namespace

int runKeygen(const QStringList &args)
{
    if (!args.isEmpty())
        return fail(kWho, "keygen takes no arguments");
    const signature::KeyPair pair = signature::generate();
    if (pair.privateHex.isEmpty())
        return fail(kWho, "key generation failed");
    QTextStream(stdout) << "private " << pair.privateHex << "\npublic " << pair.publicHex << '\n';
    return 0;
}

int runSign(const QStringList &args)
{
    if (const Result<void> signedFile = sign(args); !signedFile)
        return fail(kWho, signedFile.error());
    return 0;
}

} // namespace tv::pack
