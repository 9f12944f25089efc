# Builds the extension module for meson-python: configures this repository's
# CMake build (the library, the front ends, the reader and the module only),
# builds the module and copies it to the file meson expects.
#   cmake -DSOURCE_DIR=... -DBINARY_DIR=... -DPYTHON=... -DOUTPUT=... -P build_module.cmake
foreach(var SOURCE_DIR BINARY_DIR PYTHON OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_module.cmake needs -D${var}=...")
  endif()
endforeach()

find_program(NINJA ninja)
set(generator)
if(NINJA)
  set(generator -G Ninja)
endif()
# The pybind11 of the environment that builds the package (pip's isolated
# one, or the system's), else whatever CMake finds.
set(pybind11)
execute_process(COMMAND ${PYTHON} -m pybind11 --cmakedir OUTPUT_VARIABLE pybind11_dir
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_QUIET)
if(result EQUAL 0 AND pybind11_dir)
  set(pybind11 -Dpybind11_DIR=${pybind11_dir})
endif()
if(NOT EXISTS ${BINARY_DIR}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} ${generator}
            -DCMAKE_BUILD_TYPE=Release -DMRXT_BUILD_PYTHON=ON -DMRXT_BUILD_TESTS=OFF
            -DMRXT_BUILD_CLI=OFF -DMRXT_BUILD_BENCH=OFF -DMRXT_STATIC_ICU=OFF
            -DPython_EXECUTABLE=${PYTHON} ${pybind11}
    RESULT_VARIABLE result)
  if(result)
    file(REMOVE ${BINARY_DIR}/CMakeCache.txt)
    message(FATAL_ERROR "configuring the CMake build failed")
  endif()
endif()
set(parallel)
if(DEFINED ENV{MRXT_JOBS})
  set(parallel --parallel $ENV{MRXT_JOBS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target mrxt_python ${parallel}
                RESULT_VARIABLE result)
if(result)
  message(FATAL_ERROR "building the extension module failed")
endif()
file(GLOB built ${BINARY_DIR}/python/_mrxt*)
list(LENGTH built count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one built module in ${BINARY_DIR}/python, found: ${built}")
endif()
file(COPY_FILE ${built} ${OUTPUT} ONLY_IF_DIFFERENT)
