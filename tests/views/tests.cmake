# The market views' tests log in to the local test exchange (see
# tests/exchange/tests.cmake).
set(OV_TEST_PROPERTIES_views FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
# The views' tests call them through the application object.
set(OV_TEST_LIBS_views app)
