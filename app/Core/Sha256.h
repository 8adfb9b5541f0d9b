#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

// Streaming SHA-256 (OpenSSL EVP), shared by the skill vault's hashes and the
// recording archives.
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
};
