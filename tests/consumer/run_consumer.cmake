# Installs the build into a scratch folder, then configures, builds and runs
# the consumer project against that install, as a program's developer would:
#   cmake -DBUILD=DIR -DPROJECT=DIR -DDATA=DIR -DSCRATCH=DIR -DGENERATOR=NAME -P run_consumer.cmake
# It passes when the program prints its model's part count, and the model is
# converted again after a file it inlines changed, and only then; and when the
# installed converter reads a STEP file with the module of its own prefix, and
# never with the build tree's.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Builds the consumer, which must convert the model `after` what it says, and
# runs the program, which must print the model's part count.
function(convert_and_run after)
  run(${CMAKE_COMMAND} --build "${build}")
  if(NOT out MATCHES "Converting")
    message(FATAL_ERROR "${after} did not convert the model:\n${out}")
  endif()
  run("${build}/consumer")
  if(NOT out MATCHES "^parts: 2\n")
    message(FATAL_ERROR "the program printed after ${after}:\n${out}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
set(prefix "${SCRATCH}/prefix")
run(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${prefix}")
file(GLOB_RECURSE config "${prefix}/*/MesharoConfig.cmake")
if(NOT config)
  message(FATAL_ERROR "cmake --install put no MesharoConfig.cmake under ${prefix}")
endif()

# The installed converter takes the STEP reader installed beside it. Without
# that one it must say the reader is missing, and never load the build tree's:
# that one may be of another version, or gone once the tree is cleaned. The
# install for this lies outside the build tree, as a real one does.
if(DEFINED STEP)
  set(temp "$ENV{TMPDIR}")
  if(NOT temp)
    set(temp /tmp)
  endif()
  string(RANDOM LENGTH 12 suffix)
  set(outside "${temp}/mesharo-install-${suffix}")
  run(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${outside}")
  run("${outside}/${BINDIR}/mesharo-convert" --summary "${STEP}")
  file(GLOB_RECURSE modules "${outside}/*/mesharo-step.so")
  if(NOT modules)
    file(REMOVE_RECURSE "${outside}")
    message(FATAL_ERROR "cmake --install put no mesharo-step.so under ${outside}")
  endif()
  file(REMOVE ${modules})
  execute_process(COMMAND "${outside}/${BINDIR}/mesharo-convert" --summary "${STEP}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE "${outside}")
  if(status EQUAL 0 OR NOT err MATCHES "not installed")
    message(FATAL_ERROR "without its own STEP reader the installed converter exited ${status}:\n${out}\n${err}")
  endif()
endif()

# The model and the files it inlines, in a folder of the consumer's own.
file(COPY "${DATA}/" DESTINATION "${SCRATCH}/model")
set(build "${SCRATCH}/build")
run(${CMAKE_COMMAND} -S "${PROJECT}" -B "${build}" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DMODEL=${SCRATCH}/model/board.wrl")
convert_and_run("the first build")
message(STATUS "${out}")

run(${CMAKE_COMMAND} --build "${build}")
if(out MATCHES "Converting")
  message(FATAL_ERROR "a build with nothing changed converted the model again:\n${out}")
endif()
# A file the model inlines changes: the model is converted again.
file(TOUCH "${SCRATCH}/model/parts/resistor.wrl")
convert_and_run("a change to an inlined file")
file(REMOVE_RECURSE "${SCRATCH}")
