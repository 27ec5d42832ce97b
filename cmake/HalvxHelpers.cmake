# Helpers shared by the folder CMakeLists files.

# halvx_expose_headers(<target> <PUBLIC|INTERFACE> <root> <path>...)
# Puts the given paths of <root> (folders or files) on the target's include path and nothing
# else of <root>: they are linked into a folder of the target's own in the build tree, so that
# "io/format/x.h" is found there while "session/y.h" is not. Who may include whom is then said
# by the link edges alone (tests/layering checks them against the layering).
function(halvx_expose_headers target scope root)
  set(stage ${CMAKE_BINARY_DIR}/exposed/${target})
  foreach(path IN LISTS ARGN)
    get_filename_component(parent ${stage}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${root}/${path} ${stage}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${stage}>)
endfunction()

# halvx_public_api: the driver's public headers other than the platform types (halvx.h and
# halvx/*.h; halvx_platform_com exposes halvx/com/ and halvx/export.h): the layers that
# implement the public interfaces link it, the platform does not.
add_library(halvx_public_api INTERFACE)
file(GLOB halvx_public_headers RELATIVE ${PROJECT_SOURCE_DIR}/include CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/include/halvx/*.h ${PROJECT_SOURCE_DIR}/include/halvx/*.hpp)
list(REMOVE_ITEM halvx_public_headers halvx/export.h)
halvx_expose_headers(halvx_public_api INTERFACE ${PROJECT_SOURCE_DIR}/include ${halvx_public_headers})
target_link_libraries(halvx_public_api INTERFACE halvx_platform_com)

# halvx_add_library(<name> [PUBLIC_ABI] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# A static library of the driver; every such library is linked whole into libhalvx.so. Its
# symbols stay hidden unless marked HALVX_EXPORT; PUBLIC_ABI exports all of them (the platform
# types clients use directly). DEPS are the libraries its headers include (its users see them
# too), PRIVATE_DEPS those only its sources include.
function(halvx_add_library name)
  cmake_parse_arguments(ARG "PUBLIC_ABI" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  # The folder's own headers only ("io/format/x.h" for src/io/format); what else it may see comes
  # from its link edges.
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  halvx_expose_headers(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src ${folder})
  if(NOT ARG_PUBLIC_ABI)
    target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
  set_property(GLOBAL APPEND PROPERTY HALVX_DRIVER_LIBRARIES ${name})
endfunction()

# halvx_add_test(<name> LABEL <layer> SOURCES ... [DEPS ...] [TIMEOUT s] [RESOURCE_LOCK name])
# A GoogleTest executable; each test case becomes a CTest test carrying the layer label.
function(halvx_add_test name)
  cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 60)
  endif()
  set(lock "")
  if(ARG_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${ARG_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${ARG_TIMEOUT} ${lock})
endfunction()
