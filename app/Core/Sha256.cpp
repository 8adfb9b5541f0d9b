#include "Core/Sha256.h"

#include <QCryptographicHash>

#include <openssl/evp.h>

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(m_context);
        m_context = nullptr;
        m_fallback = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    }
}

Sha256::~Sha256()
{
    if (m_context)
        EVP_MD_CTX_free(m_context);
}

void Sha256::update(const void *data, std::size_t size)
{
    if (m_fallback) {
        m_fallback->addData(QByteArrayView(static_cast<const char *>(data), static_cast<qsizetype>(size)));
        return;
    }
    EVP_DigestUpdate(m_context, data, size);
}

QString Sha256::finishHex()
{
    if (m_fallback)
        return QString::fromLatin1(m_fallback->result().toHex());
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
