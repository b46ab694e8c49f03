# The local test exchange (tests/test_exchange/, Python 3 standard library)
# runs for the tests of this folder and of every folder that requires the
# fixture "net_exchange". Its certificates are made at test time in the build
# tree; the tests trust its CA through SSL_CERT_FILE, and find its control
# port beside that file.
set(OV_EXCHANGE_DIR ${CMAKE_BINARY_DIR}/test_exchange)
set(OV_EXCHANGE_SCRIPT ${PROJECT_SOURCE_DIR}/tests/test_exchange/exchange.py)

add_test(NAME net_exchange_start COMMAND python3 ${OV_EXCHANGE_SCRIPT} start --dir ${OV_EXCHANGE_DIR})
set_tests_properties(net_exchange_start PROPERTIES FIXTURES_SETUP net_exchange LABELS net TIMEOUT 60)
add_test(NAME net_exchange_stop COMMAND python3 ${OV_EXCHANGE_SCRIPT} stop --dir ${OV_EXCHANGE_DIR})
set_tests_properties(net_exchange_stop PROPERTIES FIXTURES_CLEANUP net_exchange LABELS net TIMEOUT 60)

# One ENVIRONMENT entry only: test discovery splits list values.
set(OV_TEST_PROPERTIES_net FIXTURES_REQUIRED net_exchange ENVIRONMENT SSL_CERT_FILE=${OV_EXCHANGE_DIR}/ca.pem)

# Mash-ups build documents from fetched sources: also run with the node pool on.
set(OV_ALSO_TSAN_net xml_mashup_test)
