# Read by CTest after a test executable's discovered tests: labels each test
# from the source file the executable listed it in. The caller sets
#   ov_listing    the executable's `--gtest_list_tests --gtest_output=json:` file
#   ov_tests      the CTest names gtest_discover_tests gave, in listing order
#   ov_library    the library label every test carries
#   ov_also_tsan  stems of files whose tests also carry "tsan"
# Both lists come from one walk of the test registry, so the n-th name is the
# n-th listed test; a count that differs is an error, never a guess. The
# slowest tests also get their COST (test_costs.cmake).
if(NOT EXISTS "${ov_listing}")
  return()
endif()
file(READ "${ov_listing}" ov_json)
set(ov_files)
string(JSON ov_suites LENGTH "${ov_json}" testsuites)
if(ov_suites GREATER 0)
  math(EXPR ov_last_suite "${ov_suites} - 1")
  foreach(ov_i RANGE ${ov_last_suite})
    string(JSON ov_suite GET "${ov_json}" testsuites ${ov_i} testsuite)
    string(JSON ov_count LENGTH "${ov_suite}")
    math(EXPR ov_last "${ov_count} - 1")
    foreach(ov_j RANGE ${ov_last})
      string(JSON ov_file GET "${ov_suite}" ${ov_j} file)
      get_filename_component(ov_stem "${ov_file}" NAME_WE)
      list(APPEND ov_files ${ov_stem})
    endforeach()
  endforeach()
endif()

list(LENGTH ov_files ov_listed)
list(LENGTH ov_tests ov_named)
if(NOT ov_listed EQUAL ov_named)
  message(FATAL_ERROR "${ov_listing}: ${ov_listed} tests listed, ${ov_named} discovered")
endif()
if(ov_named EQUAL 0)
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/test_costs.cmake")
foreach(ov_entry IN LISTS ov_test_costs)
  string(FIND "${ov_entry}" "=" ov_eq REVERSE)
  string(SUBSTRING "${ov_entry}" 0 ${ov_eq} ov_name)
  math(EXPR ov_eq "${ov_eq} + 1")
  string(SUBSTRING "${ov_entry}" ${ov_eq} -1 ov_seconds)
  set("ov_cost_${ov_name}" ${ov_seconds})
endforeach()

math(EXPR ov_last "${ov_named} - 1")
foreach(ov_k RANGE ${ov_last})
  list(GET ov_tests ${ov_k} ov_test)
  list(GET ov_files ${ov_k} ov_stem)
  set(ov_labels ${ov_library})
  if(ov_stem MATCHES "_concurrency_test$")
    list(APPEND ov_labels concurrency)
  endif()
  list(FIND ov_also_tsan "${ov_stem}" ov_at)  # CTest reads this with no policy for IN_LIST
  if(NOT ov_at EQUAL -1)
    list(APPEND ov_labels tsan)
  endif()
  set_tests_properties("${ov_test}" PROPERTIES LABELS "${ov_labels}")
  if(DEFINED "ov_cost_${ov_test}")
    set_tests_properties("${ov_test}" PROPERTIES COST "${ov_cost_${ov_test}}")
  endif()
endforeach()
