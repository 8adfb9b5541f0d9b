#include "Updates/UpdateSignature.h"

#include <QFile>

#include <sodium.h>

namespace UpdateSignature {

namespace {

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool verifyBytes(const unsigned char *data, qint64 size, const QString &signatureBase64,
    const QString &publicKeyBase64, QString *error)
{
    const QByteArray key = QByteArray::fromBase64(
        publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray signature = QByteArray::fromBase64(
        signatureBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (key.size() != crypto_sign_PUBLICKEYBYTES) {
        if (error)
            *error = QStringLiteral("The update signing key is not a valid Ed25519 public key.");
        return false;
    }
    if (signature.size() != crypto_sign_BYTES) {
        if (error)
            *error = QStringLiteral("The update has no valid Ed25519 signature.");
        return false;
    }
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("The signature library could not start.");
        return false;
    }
    const int result
        = crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()), data,
            static_cast<unsigned long long>(size), reinterpret_cast<const unsigned char *>(key.constData()));
    if (result != 0) {
        if (error)
            *error = QStringLiteral("The update's signature does not match its contents.");
        return false;
    }
    return true;
}

} // namespace

bool verify(
    const QByteArray &data, const QString &signatureBase64, const QString &publicKeyBase64, QString *error)
{
    return verifyBytes(reinterpret_cast<const unsigned char *>(data.constData()), data.size(),
        signatureBase64, publicKeyBase64, error);
}

bool verifyFile(
    const QString &path, const QString &signatureBase64, const QString &publicKeyBase64, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.size() == 0)
        return verifyBytes(
            reinterpret_cast<const unsigned char *>(""), 0, signatureBase64, publicKeyBase64, error);
    uchar *mapped = file.map(0, file.size());
    if (!mapped) {
        const QByteArray all = file.readAll();
        return verify(all, signatureBase64, publicKeyBase64, error);
    }
    const bool ok = verifyBytes(mapped, file.size(), signatureBase64, publicKeyBase64, error);
    file.unmap(mapped);
    return ok;
}

bool isValidPublicKey(const QString &publicKeyBase64)
{
    return QByteArray::fromBase64(
               publicKeyBase64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
               .size()
        == crypto_sign_PUBLICKEYBYTES;
}

} // namespace UpdateSignature
