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

# ov_subsystem(name dir [subdir...]): the static library of one subsystem
# folder; each further folder named adds its own *.cpp (not globbed deeper).
function(ov_subsystem name dir)
  set(srcs "")
  foreach(d IN ITEMS ${dir} ${ARGN})
    file(GLOB part CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${part})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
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

# ov_link(target deps...): links the dependencies that exist as targets.
function(ov_link name)
  if(NOT TARGET ${name})
    return()
  endif()
  foreach(dep IN LISTS ARGN)
    if(TARGET ${dep} AND NOT dep STREQUAL name)
      target_link_libraries(${name} PUBLIC ${dep})
    endif()
  endforeach()
endfunction()
