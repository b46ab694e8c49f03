# The layer checks and their own cases (label "layers"). The cases write
# small trees, build files and libraries of their own and run each check on
# them: every rule fails its case, and the source tree passes.
add_test(NAME layers.cases
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_layers_cases.py ${PROJECT_SOURCE_DIR})
add_test(NAME layers.spellings.cases
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_layers_spellings_cases.py
                 ${PROJECT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_NM})
add_test(NAME layers.symbols.cases
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_link_layers_cases.py ${PROJECT_SOURCE_DIR}
                 ${CMAKE_C_COMPILER} ${CMAKE_AR} ${CMAKE_NM})
add_test(NAME layers.symbols.order.cases
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_link_layers_order_cases.py
                 ${PROJECT_SOURCE_DIR} ${CMAKE_C_COMPILER} ${CMAKE_AR} ${CMAKE_NM})
add_test(NAME layers.ov_link.cases
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/ov_link_cases.py ${PROJECT_SOURCE_DIR}
                 ${CMAKE_COMMAND})
add_test(NAME layers.format.cases
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_format_cases.py ${PROJECT_SOURCE_DIR})
set_tests_properties(layers.cases layers.spellings.cases layers.symbols.cases
                     layers.symbols.order.cases layers.ov_link.cases layers.format.cases
                     PROPERTIES LABELS layers TIMEOUT 120)

# The symbol check over the built libraries: each library's archive and the
# libraries it declares it links, listed at generation time.
get_property(ov_subsystems GLOBAL PROPERTY OV_SUBSYSTEMS)
set(ov_library_lines "")
foreach(lib IN LISTS ov_subsystems)
  if(TARGET ${lib})
    string(APPEND ov_library_lines
           "${lib}|$<TARGET_FILE:${lib}>|"
           "$<TARGET_GENEX_EVAL:${lib},$<TARGET_PROPERTY:${lib},LINK_LIBRARIES>>\n")
  endif()
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layers/libraries.txt CONTENT "${ov_library_lines}")
add_test(NAME layers.symbols
         COMMAND python3 ${PROJECT_SOURCE_DIR}/tools/check-link-layers.py
                 ${CMAKE_BINARY_DIR}/layers/libraries.txt --nm ${CMAKE_NM}
                 --programs ${CMAKE_BINARY_DIR}/layers/test_programs.txt)
set_tests_properties(layers.symbols PROPERTIES LABELS layers TIMEOUT 120)
