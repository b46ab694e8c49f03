# Real-browser tests (label "browser"): node's test runner drives Debian's
# chromium through puppeteer-core, installed from package-lock.json with
# `npm ci` (no install scripts; puppeteer-core downloads no browser) into
# <build>/browser before the first of them. Each file starts its own ovsrv,
# test exchange and browser profile in a temporary HOME on free ports, so the
# files run beside each other. Each counts as two of CTest's processors: its
# browser, server and exchange keep about two thirds of one core busy on
# average, but in bursts together, and its waits for the page are timed (at
# one processor each, eight at once on eight cores made a file miss its
# wait). The test exchange's
# certificates are made once a run, under <build>/browser/certs.
# Screenshots go to <build>/screenshots/<test>/.
set(OV_BROWSER_DIR ${CMAKE_BINARY_DIR}/browser)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package.json ${OV_BROWSER_DIR}/package.json COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/package-lock.json ${OV_BROWSER_DIR}/package-lock.json
               COPYONLY)
add_test(NAME browser_npm_ci
         COMMAND npm ci --ignore-scripts --no-audit --no-fund
         WORKING_DIRECTORY ${OV_BROWSER_DIR})
set_tests_properties(browser_npm_ci PROPERTIES FIXTURES_SETUP browser_deps LABELS browser
                     TIMEOUT 300)

file(GLOB ov_browser_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.js)
foreach(script IN LISTS ov_browser_tests)
  get_filename_component(stem ${script} NAME_WE)
  add_test(NAME browser.${stem} COMMAND node --test ${script})
  set_tests_properties(browser.${stem} PROPERTIES
    LABELS browser
    FIXTURES_REQUIRED browser_deps
    PROCESSORS 2
    TIMEOUT 300
    ENVIRONMENT "NODE_PATH=${OV_BROWSER_DIR}/node_modules;OVSRV=${CMAKE_BINARY_DIR}/ovsrv;OV_STAGED_HTDOCS=${CMAKE_BINARY_DIR}/bundle/Products/usr/local/bin/htdocs;OV_SOURCE=${PROJECT_SOURCE_DIR};OV_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots;OV_TEST_CERTS=${OV_BROWSER_DIR}/certs")
endforeach()
