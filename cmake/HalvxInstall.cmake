# Install rules of the library: headers, the CMake package, and (at install time, see
# HalvxInstallFiles.cmake) the pkg-config file, the Python package, man pages and bash completion.
# The programs install from their own folders (tools/, sim/).
include(CMakePackageConfigHelpers)

# A client of the imported target compiles the C++ headers as C++20 without saying so itself.
target_compile_features(halvx INTERFACE cxx_std_20)
# The library itself needs no run path; the programs have theirs (root CMakeLists.txt).
set_target_properties(halvx PROPERTIES INSTALL_RPATH "")

# (The include folder of the imported target comes from the target's INSTALL_INTERFACE.)
install(TARGETS halvx EXPORT halvxTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(halvx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/halvx)
install(EXPORT halvxTargets NAMESPACE halvx:: DESTINATION ${halvx_cmake_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/halvxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/halvxConfig.cmake
  INSTALL_DESTINATION ${halvx_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/halvxConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/halvxConfig.cmake ${PROJECT_BINARY_DIR}/halvxConfigVersion.cmake
  DESTINATION ${halvx_cmake_dir})

# The Python package goes where Debian's interpreter looks: lib/python3/dist-packages under /usr,
# lib/python3.X/dist-packages under any other prefix (X of /usr/bin/python3, not of another python3
# on the PATH). Which prefix is known only when installing.
find_program(HALVX_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HALVX_DEBIAN_PYTHON)
  find_program(HALVX_DEBIAN_PYTHON python3)
endif()
set(halvx_python_version 3)
if(HALVX_DEBIAN_PYTHON)
  execute_process(COMMAND ${HALVX_DEBIAN_PYTHON} -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE halvx_python_version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    set(halvx_python_version 3)
  endif()
endif()
set(HALVX_INSTALL_PYTHONDIR "" CACHE STRING
  "Folder of the Python package, relative to the prefix (empty: chosen by prefix, as Debian's python3 looks)")

# Values the install-time script needs from this configuration.
install(CODE "
set(halvx_source_dir [[${PROJECT_SOURCE_DIR}]])
set(halvx_binary_dir [[${PROJECT_BINARY_DIR}]])
set(halvx_version [[${PROJECT_VERSION}]])
set(halvx_libdir [[${CMAKE_INSTALL_LIBDIR}]])
set(halvx_includedir [[${CMAKE_INSTALL_INCLUDEDIR}]])
set(halvx_mandir [[${CMAKE_INSTALL_MANDIR}]])
set(halvx_datadir [[${CMAKE_INSTALL_DATADIR}]])
set(halvx_pythondir [[${HALVX_INSTALL_PYTHONDIR}]])
set(halvx_python_version [[${halvx_python_version}]])
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/HalvxInstallFiles.cmake)
