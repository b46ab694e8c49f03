/*
 * Starts OpenSSL by two independent once-only paths: one builds the single object and ends the
 * process on failure, the other makes just the basic call.
 */
#include "net/tls_init.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "net/process_end.h"

qkCrypto* qkCrypto::_instance = nullptr;

qkCrypto* qkCrypto::instance(int flags)
{
    static std::once_flag once;
    // Concurrent first callers wait here until the object is built, so none of them reads the
    // pointer before it is set.
    std::call_once(once, [flags] { _instance = new qkCrypto(flags); });
    return _instance;
}

int qkCrypto::THREAD_setup() { return 1; }

qkCrypto::qkCrypto(int flags)
{
    if (flags & 1)
        THREAD_setup();
    if (OPENSSL_init_ssl(0, nullptr) == 0) {
        std::fputs("** OpenSSL initialization failed!\n", stderr);
        pelkEndProcess(-1);
    }
    // Repeated options are harmless: OpenSSL carries out each initialisation step once.
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS, nullptr);
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

void pelkEnsureTlsLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { OPENSSL_init_ssl(0, nullptr); });
}
