# The login commands' tests log in to the local test exchange (see
# tests/exchange/tests.cmake).
set(OV_TEST_PROPERTIES_web FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
