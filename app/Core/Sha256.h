#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

class QCryptographicHash;
struct evp_md_ctx_st;

// Streaming SHA-256, shared by the skill vault's hashes, the recording archives
// and the editors' on-disk checks. OpenSSL's (fast on large files) when its
// library opens; Qt's own otherwise, the same digest, so that a missing
// libcrypto never stops a save, an export or a scan.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void update(const void *data, std::size_t size);
    void update(const QByteArray &bytes)
    {
        update(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    // The digest as 64 lower-case hexadecimal digits; ends the hash.
    QString finishHex();

    static QString hexOf(const QByteArray &bytes);

private:
    evp_md_ctx_st *m_context;
    std::unique_ptr<QCryptographicHash> m_fallback;
};
