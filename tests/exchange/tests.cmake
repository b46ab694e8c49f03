# The exchange client's tests reach the local test exchange started by the
# "net_exchange" fixture (tests/net/tests.cmake) and trust its CA through
# SSL_CERT_FILE. This file may be read before that one: the folder is named
# here, not taken from its variable.
set(OV_TEST_PROPERTIES_exchange FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
# The client is tested alone: what the application installs for it (the
# settings store) is a double here (exchange_services.h).
# The ThreadSanitizer tree builds these too: they install, as the executable
# starts, what the tests find absent or doubled.
set(OV_ALSO_TSAN_exchange absent_services_test)
