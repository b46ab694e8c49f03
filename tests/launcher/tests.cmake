# The launcher's tests start stand-in servers, the launcher program and the
# built ovsrv, so they share the server programs' resource lock; the ones
# that log a server in reach the local test exchange (tests/net/tests.cmake)
# and set it up through tests/net/test_exchange.h, which needs the exchange
# client's library.
set(OV_TEST_PROPERTIES_launcher RESOURCE_LOCK ovsrv_program FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
set(OV_TEST_LIBS_launcher exchange)
