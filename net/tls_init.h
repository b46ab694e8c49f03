#pragma once
// Process-wide start-up of the TLS library, run once by the program entry
// before any thread exists. The object carries nothing and is never deleted.
class qkCrypto {
public:
    // The one object, created with `flags` on the first call; later calls
    // return it and ignore their flags. Bit 0 asks for the thread set-up.
    static qkCrypto* instance(int flags);

    // Nothing to set up: the TLS library locks for itself. Returns 1.
    static int THREAD_setup();

private:
    explicit qkCrypto(int flags);
    static qkCrypto* _instance;
};

// The lazy, once-only library initialisation of the first TLS connection;
// safe from any thread.
void pelkEnsureTlsLibrary();
