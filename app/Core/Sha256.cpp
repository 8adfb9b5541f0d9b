#include "Core/Sha256.h"

#include "Core/TandrelError.h"

#include <openssl/evp.h>

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_context);
        throw TandrelError(QStringLiteral("SHA-256 is unavailable"));
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

void Sha256::update(const void *data, std::size_t size)
{
    EVP_DigestUpdate(m_context, data, size);
}

QString Sha256::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_context, digest, &size);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(digest), static_cast<int>(size)).toHex());
}

QString Sha256::hexOf(const QByteArray &bytes)
{
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finishHex();
}
