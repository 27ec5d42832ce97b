# The Debian package (`make deb`: cpack -G DEB in the build folder): everything the install rules
# put under /usr in one package, with its library dependencies worked out by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvx)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "halvx developers <halvx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Driver for the Halvex HLX-110 to HLX-160 DC power supplies")
set(CPACK_PACKAGE_DESCRIPTION "libhalvx with its C and C++ headers, pkg-config and CMake files,
the halvx command-line tool, the halvx-sim instrument emulator and the Python package.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The Python package needs an interpreter; the C library and the tools do not.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS python3)
# The package is built from the build folder, never from a source package.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
