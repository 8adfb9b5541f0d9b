// OpenSSL's libcrypto, opened at its first use rather than linked: mapping and
// relocating it cost every start about as much as laying out a screen, before
// the first window, for the hashes that only archives and skill checks need.
// These are the functions the hasher calls, each forwarding to the library's
// own; hidden, so that neither the library nor the loaded plugins ever bind to
// them. Where the library cannot be opened, no context is made and the hasher
// uses Qt's own SHA-256 instead.
#include "Core/LibraryOnFirstUse.h"

#include <openssl/evp.h>

namespace {

void *library()
{
    static void *const handle = LibraryOnFirstUse::open("libcrypto.so.3");
    return handle;
}

} // namespace

TANDREL_FORWARD(EVP_MD_CTX *, EVP_MD_CTX_new, nullptr, (void), ())
TANDREL_FORWARD(void, EVP_MD_CTX_free, void(), (EVP_MD_CTX * context), (context))
TANDREL_FORWARD(const EVP_MD *, EVP_sha256, nullptr, (void), ())
TANDREL_FORWARD(int, EVP_DigestInit_ex, 0, (EVP_MD_CTX * context, const EVP_MD *type, ENGINE *engine),
    (context, type, engine))
TANDREL_FORWARD(
    int, EVP_DigestUpdate, 0, (EVP_MD_CTX * context, const void *data, size_t count), (context, data, count))
TANDREL_FORWARD(int, EVP_DigestFinal_ex, 0, (EVP_MD_CTX * context, unsigned char *digest, unsigned int *size),
    (context, digest, size))
