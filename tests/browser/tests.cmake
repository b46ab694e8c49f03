# Real-browser tests (label "browser"): node's test runner drives Debian's
# chromium through puppeteer-core, installed from package-lock.json with
# `npm ci` (no install scripts; puppeteer-core downloads no browser) into
# <build>/browser by `make test-build`. Each file starts its own ovsrv, test
# exchange and browser profile in a temporary HOME on free ports, so the
# files run beside each other and beside the other tests.
#
# One CTest test, "browser", runs every file, two at once on two cores and
# half the cores' worth on more (at most four), as many as the cores the run
# may use (taskset, a container) allow: run_files.js picks that when it
# starts, since the machine that configures may have more cores than the
# run gets. A file marked as mostly waiting (on the server's bet-history
# reader) runs beside those, from the start. As CTest tests of their own the files ran at the end of the
# run, after nearly all other tests: at two processors each CTest starts
# one only when two slots are free at one time, and CTest 3.25 left files
# waiting on a fixture or on a resource's slots behind the other tests.
# Within a file the cases share one server, exchange and browser; each
# file has its own, on free ports and a fresh profile. One file runs alone
# with
#   OV_BROWSER_ONLY=frontend_login ctest --test-dir build/asan -R '^browser$' -V
# The test exchange's certificates are made once a run, under
# <build>/browser/certs. Screenshots go to <build>/screenshots/<test>/.
# The run ends with its slowest files and their times.
if(OVSRV_THREAD_TESTS_ONLY)
  return()  # none of them runs under ThreadSanitizer
endif()
set(OV_BROWSER_DIR ${CMAKE_BINARY_DIR}/browser)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package.json ${OV_BROWSER_DIR}/package.json COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-lock.json ${OV_BROWSER_DIR}/package-lock.json
               COPYONLY)
# Not part of the default build, which then needs no network: `make
# test-build` asks for it. Its output is npm's own record in node_modules,
# so a removed node_modules is installed again.
set(ov_npm_record ${OV_BROWSER_DIR}/node_modules/.package-lock.json)
add_custom_command(OUTPUT ${ov_npm_record}
  COMMAND npm ci --ignore-scripts --no-audit --no-fund
  COMMAND ${CMAKE_COMMAND} -E touch ${ov_npm_record}
  DEPENDS ${OV_BROWSER_DIR}/package.json ${OV_BROWSER_DIR}/package-lock.json
  WORKING_DIRECTORY ${OV_BROWSER_DIR}
  COMMENT "Installing the browser tests' packages (npm ci)")
add_custom_target(ov_browser_packages DEPENDS ${ov_npm_record})

# In the order of their names. Started longest first, the long files ran
# together beside the slowest C++ tests, and the browser test took about
# 30 s longer (336 s against 306 s, on eight cores).
file(GLOB ov_browser_order CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.js)
list(SORT ov_browser_order)

# CTest counts the test as half the machine's cores (two to four) of its -j.
cmake_host_system_information(RESULT ov_cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR ov_browser_processors "${ov_cores} / 2")
if(ov_browser_processors GREATER 4)
  set(ov_browser_processors 4)
elseif(ov_browser_processors LESS 2)
  set(ov_browser_processors 2)
endif()
# The limits hold for a loaded two-core machine, two files at once: a
# minute a file and two for the start, and each wait for the page three
# times its quiet-machine bound (OV_BROWSER_PATIENCE, harness.js). A quiet
# two-core run takes well under half of it.
list(LENGTH ov_browser_order ov_browser_count)
math(EXPR ov_browser_timeout "120 + 60 * ${ov_browser_count} / 2")
# The runner stops its files itself half a minute before: CTest kills the
# runner alone, and their browsers and servers would outlive it.
math(EXPR ov_browser_run_limit "${ov_browser_timeout} - 30")
add_test(NAME browser
         COMMAND node ${CMAKE_CURRENT_LIST_DIR}/run_files.js auto ${ov_browser_order})
set_tests_properties(browser PROPERTIES
  LABELS browser
  PROCESSORS ${ov_browser_processors}
  COST 10000
  TIMEOUT ${ov_browser_timeout}
  ENVIRONMENT "OV_BROWSER_RUN_LIMIT=${ov_browser_run_limit};OV_BROWSER_PATIENCE=3;NODE_PATH=${OV_BROWSER_DIR}/node_modules;OVSRV=${CMAKE_BINARY_DIR}/ovsrv;OV_STAGED_HTDOCS=${CMAKE_BINARY_DIR}/bundle/Products/usr/local/bin/htdocs;OV_SOURCE=${PROJECT_SOURCE_DIR};OV_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots;OV_TEST_CERTS=${OV_BROWSER_DIR}/certs")
