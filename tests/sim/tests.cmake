# The training end-to-end tests reach the local test exchange started by the
# "net_exchange" fixture (tests/net/tests.cmake) and trust its CA through
# SSL_CERT_FILE; each test makes an instance of its own.
set(OV_TEST_PROPERTIES_sim FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
# The simulator's tests drive it through the application object (its
# wallet, mode and trading commands).
set(OV_TEST_LIBS_sim app)
