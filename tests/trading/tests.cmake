# The trading tools' end-to-end scenarios reach the local test exchange
# started by the "net_exchange" fixture (tests/net/tests.cmake) and trust its
# CA through SSL_CERT_FILE; each test makes an instance of its own.
set(OV_TEST_PROPERTIES_trading FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
# The trading tests drive the engine through the application object (its
# order rings, commands and senders).
set(OV_TEST_LIBS_trading app)
