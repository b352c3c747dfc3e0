# Installs the build into a scratch folder, then configures, builds and runs
# the consumer project against that install, as a program's developer would:
#   cmake -DBUILD=DIR -DPROJECT=DIR -DDATA=DIR -DSCRATCH=DIR -DGENERATOR=NAME -P run_consumer.cmake
# It passes when the program prints its model's part count, and the model is
# converted again after a file it inlines changed, and only then.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}\nfailed (${status}):\n${out}\n${err}")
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

# The model and the files it inlines, in a folder of the consumer's own.
file(COPY "${DATA}/" DESTINATION "${SCRATCH}/model")
set(build "${SCRATCH}/build")
run(${CMAKE_COMMAND} -S "${PROJECT}" -B "${build}" -G "${GENERATOR}" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DMODEL=${SCRATCH}/model/board.wrl")
run(${CMAKE_COMMAND} --build "${build}")
if(NOT out MATCHES "Converting")
  message(FATAL_ERROR "the first build did not convert the model:\n${out}")
endif()
run("${build}/consumer")
if(NOT out MATCHES "^parts: 2\n")
  message(FATAL_ERROR "the program printed:\n${out}")
endif()
message(STATUS "${out}")

run(${CMAKE_COMMAND} --build "${build}")
if(out MATCHES "Converting")
  message(FATAL_ERROR "a build with nothing changed converted the model again:\n${out}")
endif()
# A file the model inlines changes: the model is converted again.
file(TOUCH "${SCRATCH}/model/parts/resistor.wrl")
run(${CMAKE_COMMAND} --build "${build}")
if(NOT out MATCHES "Converting")
  message(FATAL_ERROR "a change to an inlined file did not convert the model again:\n${out}")
endif()
run("${build}/consumer")
if(NOT out MATCHES "^parts: 2\n")
  message(FATAL_ERROR "the program printed after the second conversion:\n${out}")
endif()
file(REMOVE_RECURSE "${SCRATCH}")
