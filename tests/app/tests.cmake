# The server program's tests start the built ovsrv (beside tests/ in the
# build tree): under ThreadSanitizer too, where the child halts on a report.
# The accept loops' tests run a thread per connection: there too.
set(OV_ALSO_TSAN_app entry_program_test entry_test)
# Tests of the application reach the local test exchange where they log in
# (see tests/exchange/tests.cmake).
set(OV_TEST_PROPERTIES_app FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
