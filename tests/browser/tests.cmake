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

# Seconds each file took in a full run of `make test` (a file not listed:
# 30). CTest starts the costliest tests first when the build tree holds no
# timings of its own (a fresh clone, as in CI), so the two files that wait a
# minute and more for the server's bet-history read never start last.
set(ov_browser_costs
  frontend_close=96 frontend_report_page=96 frontend_trader=72 frontend_ladders_perf=52
  frontend_event=49 frontend_ladders_review=48 frontend_tools=48 frontend_bet_editing=46
  frontend_trader_followup=46 frontend_bet_editing_review=41 frontend_event_perf=38
  frontend_greenup=38 frontend_tabs=38 frontend_perf=37 frontend_event_review=36)
file(GLOB ov_browser_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.test.js)
foreach(script IN LISTS ov_browser_tests)
  get_filename_component(stem ${script} NAME_WE)
  set(cost 30)
  foreach(entry IN LISTS ov_browser_costs)
    if(entry MATCHES "^${stem}=([0-9]+)$")
      set(cost ${CMAKE_MATCH_1})
    endif()
  endforeach()
  add_test(NAME browser.${stem} COMMAND node --test ${script})
  set_tests_properties(browser.${stem} PROPERTIES
    LABELS browser
    FIXTURES_REQUIRED browser_deps
    PROCESSORS 2
    COST ${cost}
    TIMEOUT 300
    ENVIRONMENT "NODE_PATH=${OV_BROWSER_DIR}/node_modules;OVSRV=${CMAKE_BINARY_DIR}/ovsrv;OV_STAGED_HTDOCS=${CMAKE_BINARY_DIR}/bundle/Products/usr/local/bin/htdocs;OV_SOURCE=${PROJECT_SOURCE_DIR};OV_SCREENSHOTS=${CMAKE_BINARY_DIR}/screenshots;OV_TEST_CERTS=${OV_BROWSER_DIR}/certs")
endforeach()
