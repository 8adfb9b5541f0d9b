#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures of update files (libsodium), keys and signatures in base64.
namespace UpdateSignature {

// True when `signatureBase64` is a valid detached signature of `data` by
// `publicKeyBase64`. A malformed key or signature fails with `error` set.
bool verify(
    const QByteArray &data, const QString &signatureBase64, const QString &publicKeyBase64, QString *error);
// The same over a whole file, mapped rather than read.
bool verifyFile(
    const QString &path, const QString &signatureBase64, const QString &publicKeyBase64, QString *error);
// Whether the text is a usable public key.
bool isValidPublicKey(const QString &publicKeyBase64);

} // namespace UpdateSignature
