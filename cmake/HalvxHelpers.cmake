# Helpers shared by the folder CMakeLists files.

# halvx_add_library(<name> [PUBLIC_ABI] SOURCES ... [DEPS ...])
# A static library of the driver; every such library is linked whole into libhalvx.so. Its
# symbols stay hidden unless marked HALVX_EXPORT; PUBLIC_ABI exports all of them (the platform
# types clients use directly).
function(halvx_add_library name)
  cmake_parse_arguments(ARG "PUBLIC_ABI" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>)
  if(NOT ARG_PUBLIC_ABI)
    target_compile_options(${name} PRIVATE -fvisibility=hidden -fvisibility-inlines-hidden)
  endif()
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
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
