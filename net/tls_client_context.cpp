#include "net/tls_client_context.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/tls_init.h"

namespace {

// Never destroyed: detached threads may connect after main returns.
struct Contexts {
    std::mutex lock;  // guards both maps; held only for short, non-blocking calls
    std::map<std::string, SSL_CTX*> byTrust;
    // The last session each peer ("host:port") gave, per context, encoded:
    // each connection decodes a session object of its own. The library
    // reads, replaces and frees a connection's session on that connection's
    // thread without a lock, so no object is ever offered to two.
    std::map<std::pair<const SSL_CTX*, std::string>, std::vector<unsigned char>> sessions;
};

Contexts& contexts()
{
    static Contexts* const all = new Contexts;
    return *all;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// What the default verify paths load: the trust file (its path, size and
// time) and the trust folder, whose files are read on demand.
std::string trustKey()
{
    std::string file = environment(X509_get_default_cert_file_env());
    if (file.empty())
        file = X509_get_default_cert_file();
    std::string folder = environment(X509_get_default_cert_dir_env());
    if (folder.empty())
        folder = X509_get_default_cert_dir();
    struct stat status = {};
    std::string key = file + '\n' + folder;
    if (::stat(file.c_str(), &status) == 0)
        key += '\n' + std::to_string(status.st_size) + '\n' + std::to_string(status.st_mtim.tv_sec)
               + '.' + std::to_string(status.st_mtim.tv_nsec);
    return key;
}

void freePeer(void* /*parent*/, void* peer, CRYPTO_EX_DATA* /*data*/, int /*index*/, long /*arg*/,
              void* /*argp*/)
{
    delete static_cast<std::string*>(peer);
}

// The slot of a connection that holds its peer's name (an owned string).
int peerSlot()
{
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, freePeer);
    return slot;
}

// Called by the library, on the connection's thread, with each session a
// peer gives. It keeps an encoded copy and returns 0: the session object
// stays the connection's alone.
// Session bytes that hold a key: wiped before their memory is freed, as
// the library does for its own session objects.
struct WipedBytes {
    std::vector<unsigned char> bytes;
    WipedBytes() = default;
    explicit WipedBytes(size_t size)
        : bytes(size)
    {
    }
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

int keepSession(SSL* connection, SSL_SESSION* session)
{
    const auto* peer = static_cast<const std::string*>(SSL_get_ex_data(connection, peerSlot()));
    if (!peer || !SSL_SESSION_is_resumable(session))
        return 0;
    const int length = i2d_SSL_SESSION(session, nullptr);
    if (length <= 0)
        return 0;
    WipedBytes encoded(static_cast<size_t>(length));
    unsigned char* end = encoded.bytes.data();
    if (i2d_SSL_SESSION(session, &end) != length)
        return 0;
    Contexts& all = contexts();
    std::lock_guard guard(all.lock);
    all.sessions[{SSL_get_SSL_CTX(connection), *peer}].swap(encoded.bytes);  // the old one wiped
    return 0;
}

SSL_CTX* buildContext()
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context)
        return nullptr;
    // Verification cannot be turned off: the chain against the default
    // trust store and, per connection, the host name.
    SSL_CTX_set_default_verify_paths(context);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Sessions are kept per peer by keepSession, not in the context.
    SSL_CTX_set_session_cache_mode(context,
                                   SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(context, keepSession);
    return context;
}

}  // namespace

ssl_ctx_st* pelkTlsClientContext()
{
    pelkEnsureTlsLibrary();
    const std::string key = trustKey();
    Contexts& all = contexts();
    std::lock_guard guard(all.lock);
    SSL_CTX*& context = all.byTrust[key];
    if (!context)
        context = buildContext();
    if (context)
        SSL_CTX_up_ref(context);
    return context;
}

void pelkTlsResumeSessions(ssl_st* session, const std::string& host, int port)
{
    const int slot = peerSlot();
    if (slot < 0)
        return;
    auto* peer = new std::string(host + ':' + std::to_string(port));
    if (SSL_set_ex_data(session, slot, peer) != 1) {
        delete peer;
        return;
    }
    WipedBytes encoded;
    {
        Contexts& all = contexts();
        std::lock_guard guard(all.lock);
        const auto kept = all.sessions.find({SSL_get_SSL_CTX(session), *peer});
        if (kept != all.sessions.end())
            encoded.bytes = kept->second;
    }
    if (encoded.bytes.empty())
        return;
    const unsigned char* begin = encoded.bytes.data();
    SSL_SESSION* own = d2i_SSL_SESSION(nullptr, &begin, static_cast<long>(encoded.bytes.size()));
    if (!own)
        return;                     // not offered: a full handshake
    SSL_set_session(session, own);  // takes a reference of its own
    SSL_SESSION_free(own);
}
