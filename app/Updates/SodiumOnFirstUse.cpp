// libsodium, opened at its first use rather than linked: only an update's
// signature is checked with it, and mapping and relocating it cost every
// start before its first window. These are the functions Tandrel calls, each
// forwarding to the library's own; hidden, so that neither the library nor
// the loaded plugins ever bind to them. Where the library cannot be opened,
// it reads as not ready and no signature is taken as valid.
#include "Core/LibraryOnFirstUse.h"

// The header's own declarations would make these exported; here they are defined hidden.
#define SODIUM_STATIC
#include <sodium.h>

namespace {

void *library()
{
    static void *const handle = LibraryOnFirstUse::open("libsodium.so.23");
    return handle;
}

} // namespace

TANDREL_FORWARD(int, sodium_init, -1, (void), ())
TANDREL_FORWARD(int, crypto_sign_verify_detached, -1,
    (const unsigned char *signature, const unsigned char *message, unsigned long long length,
        const unsigned char *key),
    (signature, message, length, key))
