# The market views' tests log in to the local test exchange (see
# tests/exchange/tests.cmake).
set(OV_TEST_PROPERTIES_views FIXTURES_REQUIRED net_exchange
    ENVIRONMENT SSL_CERT_FILE=${CMAKE_BINARY_DIR}/test_exchange/ca.pem)
# They link no application: tests/views/views_services.h stands in for it,
# installed as the executable starts by views_services_test.cpp, which the
# ThreadSanitizer tree therefore builds too.
set(OV_ALSO_TSAN_views views_services_test absent_services_test)
# The golden replay finds its files in the source tree; the path is the
# worktree's own (not __FILE__, which a shared compiler cache may give
# from another tree), so the file compiles alone.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/poll_replies_golden_test.cpp PROPERTIES
  SKIP_UNITY_BUILD_INCLUSION ON
  COMPILE_DEFINITIONS OV_GOLDEN_DIR="${CMAKE_CURRENT_LIST_DIR}/golden")
