# The Windows toolchain file finds nothing of the Linux host, and a configure of the project without
# the Windows dependencies says how to get them. Run with
#   cmake -DSOURCE=<project> -DWORK=<scratch folder> -P find_root_test.cmake
set(toolchain "${SOURCE}/cmake/mingw-w64-x86_64.cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/no-deps")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}/tests/toolchain/probe" -B "${WORK}/probe" -G Ninja
          "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" "-DQ3AL_WINDOWS_DEPS=${WORK}/no-deps"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The probe found something of the host's SDL2:\n${out}\n${err}")
endif()

execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/project" -G Ninja
          "-DCMAKE_TOOLCHAIN_FILE=${toolchain}" "-DQ3AL_WINDOWS_DEPS=${WORK}/no-deps" -DQ3AL_BUILD_TESTS=OFF
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "The Windows build configured without its SDL2:\n${out}")
endif()
if(NOT err MATCHES "scripts/build-windows")
  message(FATAL_ERROR "The failed configure does not say how to get the Windows dependencies:\n${err}")
endif()
file(REMOVE_RECURSE "${WORK}")
message(STATUS "The Windows build finds nothing of the host")
