#pragma once
// The TLS context of the client side's connections. Building one reads the
// whole trust store, which costs more CPU than the rest of a handshake with
// a nearby peer, so connections share one context per trust store instead
// of building their own, and a new connection resumes the session its peer
// gave last (a pool of connections to one host makes one full handshake;
// the session was verified for that host and port under that trust store).
//
// Thread-safe. Contexts live to the end of the process.

#include <string>

struct ssl_ctx_st;
struct ssl_st;

// A new reference to the client context of the current trust store (the
// default paths, which SSL_CERT_FILE and SSL_CERT_DIR override), peer
// verification on; null when none can be built. A trust file that changes
// (another path, size or time) gets a context of its own. The caller frees
// the reference with SSL_CTX_free.
ssl_ctx_st* pelkTlsClientContext();

// Names host:port as the peer of `session` (a connection not yet made, in a
// context of pelkTlsClientContext): it offers the session that peer gave
// last, decoded into an object of its own, and the sessions it is given are
// kept for the next connection.
void pelkTlsResumeSessions(ssl_st* session, const std::string& host, int port);
