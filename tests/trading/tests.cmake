# The trading tools' end-to-end scenarios reach the local test exchange
# started by the "net_exchange" fixture (tests/net/tests.cmake) and trust its
# CA through SSL_CERT_FILE; each test makes an instance of its own.
set(OV_TEST_PROPERTIES_trading FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
# The tests link the engine's library alone: what the engine asks of the
# application comes from the double in tests/trading/trading_services.h.
# The ThreadSanitizer tree builds these too: they install, as the executable
# starts, what the tests find absent or doubled.
set(OV_ALSO_TSAN_trading absent_services_test trading_services_test)
