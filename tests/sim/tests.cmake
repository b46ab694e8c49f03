# The training end-to-end tests reach the local test exchange started by the
# "net_exchange" fixture (tests/net/tests.cmake) and trust its CA through
# SSL_CERT_FILE; each test makes an instance of its own.
set(OV_TEST_PROPERTIES_sim FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
# The simulator is tested alone: the wallet and the training switch the
# application gives it are doubles (sim_services.h). The whole-chain tests
# also drive the trading engine's commands, tick and senders, a layer below.
set(OV_TEST_LIBS_sim trading)
# The ThreadSanitizer tree builds these too: they install, as the executable
# starts, what the tests find absent or doubled.
set(OV_ALSO_TSAN_sim absent_services_test sim_services_test)
