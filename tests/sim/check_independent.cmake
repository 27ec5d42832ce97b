# Fails when a file of the emulator includes the driver's headers or sources: halvx-sim shares no
# code with the driver (design.md), so that each checks the other.
file(GLOB files ${DIR}/*.h ${DIR}/*.cpp)
foreach(f IN LISTS files)
  file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "[\"<](halvx/|halvx\\.h|src/|platform/|io/|session/|errors/|api/)")
      message(FATAL_ERROR "${f} includes driver code: ${line}")
    endif()
  endforeach()
endforeach()
list(LENGTH files count)
message(STATUS "${count} emulator files checked: none includes driver code")
