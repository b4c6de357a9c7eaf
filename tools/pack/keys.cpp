// Keys and signatures of program files: "keygen" prints a new Ed25519 key pair, "sign FILE
// [NAME] [--version N]" writes the signature file FILE.sig that the launcher checks before it
// installs FILE under NAME (the file's own name unless given): the signature covers name,
// version (1 unless given) and bytes, and the launcher installs only versions above the one
// it has.
#include "tools/pack/command.h"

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

int fail(const QString &message)
{
    QTextStream(stderr) << "toviread-pack: " << message << '\n';
    return 1;
}

} // namespace

int runKeygen(const QStringList &args)
{
    if (!args.isEmpty())
        return fail(QStringLiteral("keygen takes no arguments"));
    const signature::KeyPair pair = signature::generate();
    if (pair.privateHex.isEmpty())
        return fail(QStringLiteral("key generation failed"));
    QTextStream(stdout) << "private " << pair.privateHex << "\npublic " << pair.publicHex << '\n';
    return 0;
}

int runSign(const QStringList &args)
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
            return fail(QString::fromLatin1(kSignUsage));
    }
    if (path.isEmpty())
        return fail(QString::fromLatin1(kSignUsage));
    if (!version)
        return fail(QStringLiteral("--version takes a whole number from 1 to %1")
                        .arg(std::numeric_limits<int>::max()));
    if (name.isEmpty())
        name = QFileInfo(path).fileName();
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return fail(QStringLiteral("NAME is a file name, without folders"));
    if (key.isEmpty())
        return fail(
            QStringLiteral("no private key: pass --key HEX or set %1").arg(kKeyEnvironment));

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path));
    const QByteArray sig = signature::signProgram(name, *version, file.readAll(), key);
    if (sig.isEmpty())
        return fail(QStringLiteral("the private key must be 64 hex digits"));

    QSaveFile out(path + QStringLiteral(".sig"));
    if (!out.open(QIODevice::WriteOnly) || out.write(sig) != sig.size() || !out.commit())
        return fail(QStringLiteral("cannot write %1.sig").arg(path));
    return 0;
}

} // namespace tv::pack
