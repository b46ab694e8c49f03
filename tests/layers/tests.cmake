# The layer check's own cases (label "layers"): an include of a higher
# layer fails it in every form the compiler accepts.
add_test(NAME layers.cases
         COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/check_layers_cases.py ${PROJECT_SOURCE_DIR})
set_tests_properties(layers.cases PROPERTIES LABELS layers TIMEOUT 60)
