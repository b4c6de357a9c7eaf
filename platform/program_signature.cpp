#include "platform/program_signature.h"

#include "platform/signature.h"

#include <QFile>

namespace tv::signature {

namespace {

bool readAll(const QString &path, QByteArray *data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *data = file.readAll();
    return file.error() == QFileDevice::NoError;
}

} // namespace

QByteArray programMessage(const QString &name, const QByteArray &bytes)
{
    return name.toUtf8() + '\0' + bytes;
}

QByteArray signProgram(const QString &name, const QByteArray &bytes, const QString &privateHex)
{
    return sign(programMessage(name, bytes), privateHex);
}

bool verifyProgram(const QString &name, const QString &path, const QString &signaturePath,
                   const QString &publicHex)
{
    QByteArray bytes;
    QByteArray signature;
    return !name.isEmpty() && readAll(path, &bytes) && readAll(signaturePath, &signature)
        && verify(programMessage(name, bytes), signature, publicHex);
}

} // namespace tv::signature
