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
