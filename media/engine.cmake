# The engine's operations exist once, in media/engine.h, each declaration (on one or more
# lines) ending in its ordinal ("// @N"). kx_engine_def(<file> [EXTRA <lines>...]) writes a
# .def that names every operation by its ordinal only (NONAME), decorated as the 32-bit
# stdcall symbol where that applies, followed by the EXTRA lines. It is rewritten only when
# its content changes. kx_engine_ordinals(<file>) writes which native method each ordinal serves.
set(KX_ENGINE_HEADER ${CMAKE_CURRENT_LIST_DIR}/engine.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KX_ENGINE_HEADER})

# The operations of engine.h as three lists of the caller's scope: <prefix>_NAMES (oxName),
# <prefix>_PARAMETERS (each parameter list, commas included) and
# <prefix>_ORDINALS, in the header's order, each once and increasing.
function(kx_engine_operations prefix)
  # A declaration may span lines; ";" is masked so that CMake's lists keep each one whole.
  file(READ ${KX_ENGINE_HEADER} text)
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REGEX REPLACE "\n[ ]*" " " text "${text}")
  string(REGEX MATCHALL "KX_ENGINE_CALL ox[A-Za-z]+\\([^)]*\\)<semicolon> +// @[0-9]+" declarations "${text}")
  set(names "")
  set(parameter_lists "")
  set(ordinals "")
  foreach(declaration IN LISTS declarations)
    if(NOT declaration MATCHES "KX_ENGINE_CALL (ox[A-Za-z]+)\\(([^)]*)\\)<semicolon> +// @([0-9]+)$")
      message(FATAL_ERROR "engine.h: cannot read the declaration: ${declaration}")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
    list(APPEND parameter_lists "${CMAKE_MATCH_2}")
    list(APPEND ordinals ${CMAKE_MATCH_3})
  endforeach()

  # The header's list is the only one: each ordinal once, in increasing order.
  set(previous 0)
  foreach(ordinal IN LISTS ordinals)
    if(NOT ordinal GREATER previous)
      message(FATAL_ERROR "engine.h: the ordinals must increase, each once; found ${ordinals}")
    endif()
    set(previous ${ordinal})
  endforeach()
  set(${prefix}_NAMES "${names}" PARENT_SCOPE)
  set(${prefix}_PARAMETERS "${parameter_lists}" PARENT_SCOPE)
  set(${prefix}_ORDINALS "${ordinals}" PARENT_SCOPE)
endfunction()

function(kx_engine_def file)
  cmake_parse_arguments(ARG "" "" "EXTRA" ${ARGN})
  kx_engine_operations(engine)
  set(lines "")
  foreach(name parameters ordinal IN ZIP_LISTS engine_NAMES engine_PARAMETERS engine_ORDINALS)
    if(KX_ARCH STREQUAL "x86")
      # stdcall: the symbol carries the argument bytes, 4 per (32-bit) argument.
      string(REGEX REPLACE "[^,]" "" commas "${parameters}")
      string(LENGTH "${commas}" count)
      math(EXPR bytes "(${count} + 1) * 4")
      set(name "${name}@${bytes}")
    endif()
    string(APPEND lines "  ${name} @${ordinal} NONAME\n")
  endforeach()

  foreach(line IN LISTS ARG_EXTRA)
    string(APPEND lines "  ${line}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "LIBRARY Ondrix.dll\nEXPORTS\n${lines}" @ONLY)
endfunction()

# kx_engine_ordinals(<file>): "<ordinal>=<native method>" per line, the method that each engine
# ordinal serves (operation oxName serves the native method name), for the load check's report.
function(kx_engine_ordinals file)
  kx_engine_operations(engine)
  set(lines "# The engine ordinal that each native method of KXMediaNative calls, from media/engine.h.\n")
  foreach(name ordinal IN ZIP_LISTS engine_NAMES engine_ORDINALS)
    string(SUBSTRING ${name} 2 1 first)
    string(SUBSTRING ${name} 3 -1 rest)
    string(TOLOWER ${first} first)
    string(APPEND lines "${ordinal}=${first}${rest}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${file} CONTENT "${lines}" @ONLY)
endfunction()
