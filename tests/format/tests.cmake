# The style check (label "format"): every C++ file of the tree keeps the root
# .clang-format style, checked by the pinned clang-format without changing
# anything; a failure names the files to reformat.
add_test(NAME format.check
         COMMAND ${PROJECT_SOURCE_DIR}/tools/check-format.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(format.check PROPERTIES LABELS format TIMEOUT 300)
