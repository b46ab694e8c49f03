# Build options shared by every target of the project.

find_package(Threads REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(SQLite3 REQUIRED)

add_library(ov_options INTERFACE)
target_compile_options(ov_options INTERFACE -Wall -Wextra)
# GCC 12 at -O2 and above reports overlapping copies inside std::string's own
# inlined code for ordinary assigns and appends of short literals (GCC bug
# 105651); the report is about the library, never our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(ov_options INTERFACE -Wno-restrict)
endif()
# In a unity build GCC takes each batched file for a header of the batch,
# and a test's fixture in an anonymous namespace for one a header would give
# every file that includes it; each file is included once, so the warning
# says nothing there.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(ov_options INTERFACE -Wno-subobject-linkage)
endif()
if(OVSRV_WERROR)
  target_compile_options(ov_options INTERFACE -Werror)
endif()

if(OVSRV_SANITIZE)
  set(ov_san_flags -fsanitize=${OVSRV_SANITIZE} -fno-omit-frame-pointer)
  if(OVSRV_SANITIZE MATCHES "undefined")
    list(APPEND ov_san_flags -fno-sanitize-recover=all)
  endif()
  add_compile_options(${ov_san_flags})
  add_link_options(${ov_san_flags})
  # The views' formatted-text memos format again on every hit and abort when
  # the kept text differs, so every view test also tests the memo keys.
  add_compile_definitions(OV_VIEW_MEMO_CHECK)
endif()
if(OVSRV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# lld where it is there: a sanitizer build's links (every test executable
# holds the libraries of the layers below its folder) take a fraction of
# GNU ld's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld OV_HAVE_LLD)
if(OV_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# The standard headers that most of a library file's compile goes to
# parsing, parsed once for every library: the libraries share their flags,
# so the first library's precompiled header serves the others.
set(ov_library_pch <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib>
    <cstring> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
    <string_view> <thread> <unordered_map> <utility> <vector>)
set(ov_pch_library "")
# The launcher links POCO, whose definitions make its flags differ: it
# parses those headers into a precompiled header of its own.
set(ov_own_pch_libraries launcher)

# Unity builds (CMAKE_UNITY_BUILD, which the Makefile turns on for the
# sanitizer and fuzz trees): a folder's files compile in batches, so the
# headers and templates they share are parsed and instantiated once a batch
# rather than once a file. Files whose file-local names clash with another
# file of their folder compile alone (cmake/unity_alone.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/unity_alone.cmake)

# ov_unity_alone(sources...): of the sources given, those named in
# ov_unity_alone_files compile outside the batches. Source properties belong
# to a folder's scope: called where the target is made.
function(ov_unity_alone)
  foreach(src IN LISTS ARGN)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(rel IN_LIST ov_unity_alone_files)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# ov_compile_units(out sources...): how many compiler runs the sources take,
# after ov_unity_alone: one a file, or in a unity build one a batch and one
# a file that compiles alone.
function(ov_compile_units out)
  list(LENGTH ARGN units)
  if(CMAKE_UNITY_BUILD AND CMAKE_UNITY_BUILD_BATCH_SIZE GREATER 0)
    set(alone 0)
    foreach(src IN LISTS ARGN)
      get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
      if(skip)
        math(EXPR alone "${alone} + 1")
      endif()
    endforeach()
    math(EXPR units "(${units} - ${alone} + ${CMAKE_UNITY_BUILD_BATCH_SIZE} - 1) / ${CMAKE_UNITY_BUILD_BATCH_SIZE} + ${alone}")
  endif()
  set(${out} ${units} PARENT_SCOPE)
endfunction()

# ov_subsystem(name dir [subdir...]): the static library of one subsystem
# folder; each further folder named adds its own *.cpp (not globbed deeper).
# The name is declared even while the folder holds no sources (global
# property OV_SUBSYSTEMS): ov_link then skips it rather than refuse it.
function(ov_subsystem name dir)
  set_property(GLOBAL APPEND PROPERTY OV_SUBSYSTEMS ${name})
  set(srcs "")
  foreach(d IN ITEMS ${dir} ${ARGN})
    file(GLOB part CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${part})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  ov_unity_alone(${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ov_options)
  if(ov_pch_library AND NOT name IN_LIST ov_own_pch_libraries)
    target_precompile_headers(${name} REUSE_FROM ${ov_pch_library})
  else()
    target_precompile_headers(${name} PRIVATE ${ov_library_pch})
    if(NOT ov_pch_library)
      set(ov_pch_library ${name} PARENT_SCOPE)
    endif()
  endif()
endfunction()

# ov_link(name deps...): links a subsystem's library to the libraries it
# uses. A declared subsystem without sources yet has no library and is
# skipped; any other name that is no target (a misspelt one) stops the
# configure.
function(ov_link name)
  get_property(declared GLOBAL PROPERTY OV_SUBSYSTEMS)
  foreach(item IN ITEMS ${name} ${ARGN})
    if(NOT TARGET ${item} AND NOT item IN_LIST declared)
      message(FATAL_ERROR "ov_link(${name} ...): unknown library ${item}")
    endif()
  endforeach()
  if(NOT TARGET ${name})
    return()
  endif()
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep} AND NOT dep STREQUAL name)
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()
