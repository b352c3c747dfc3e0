# mesharo_add_model(TARGET MODEL [C_PREFIX prefix] [INDEXED] [SCALE factor])
#
# Converts MODEL (any file mesharo-convert reads; a relative path is taken
# from the current source folder) at build time into C source compiled into
# TARGET, and links TARGET with OpenGL, which the source calls. TARGET then
# includes "<stem>.h" for the model <stem>.wrl, with every name beginning with
# the prefix (default mesharo_): <prefix>parts, <prefix>draw_<part>(), ...
# INDEXED draws welded, optimised vertices with glDrawElements; SCALE
# multiplies every position. The numbers go in as a blob the assembler takes
# in (--c-blob), so a model of any size compiles at once.
#
# The model is converted again when it changes, when a file it inlines
# changes (the converter lists them in a depfile) and when the converter does.
include_guard(GLOBAL)

function(mesharo_add_model target model)
  cmake_parse_arguments(PARSE_ARGV 2 MODEL "INDEXED" "C_PREFIX;SCALE" "")
  if(MODEL_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mesharo_add_model: unknown arguments ${MODEL_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET ${target})
    message(FATAL_ERROR "mesharo_add_model: ${target} is not a target")
  endif()
  get_filename_component(model "${model}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  get_filename_component(stem "${model}" NAME_WE)
  set(prefix mesharo_)
  if(DEFINED MODEL_C_PREFIX)
    set(prefix ${MODEL_C_PREFIX})
  endif()
  # One folder per target and model, so that two targets (or two prefixes)
  # never share a file.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/mesharo_models/${target}/${prefix}${stem}")
  set(source "${dir}/${stem}.c")
  set(header "${dir}/${stem}.h")
  set(blob "${source}.bin")
  set(depfile "${dir}/${stem}.d")
  set(args "${model}" --c-source "${source}" --c-blob --c-prefix "${prefix}" --depfile "${depfile}" --no-progress)
  if(MODEL_INDEXED)
    list(APPEND args --c-indexed)
  endif()
  if(DEFINED MODEL_SCALE)
    list(APPEND args --scale "${MODEL_SCALE}")
  endif()
  file(MAKE_DIRECTORY "${dir}")
  add_custom_command(
    OUTPUT "${source}" "${header}" "${blob}"
    COMMAND Mesharo::convert ${args}
    DEPENDS "${model}" Mesharo::convert
    DEPFILE "${depfile}"
    COMMENT "Converting ${model} into C source"
    VERBATIM)
  # The source takes the blob in with .incbin: a new blob is a new object.
  set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${blob}")
  target_sources(${target} PRIVATE "${source}" "${header}")
  target_include_directories(${target} PRIVATE "${dir}")
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  target_link_libraries(${target} PRIVATE OpenGL::GL)
endfunction()
