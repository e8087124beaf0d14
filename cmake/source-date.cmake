# cmake -DSOURCE=<source folder> -DOUT=<file> -P source-date.cmake
# Writes the time of the source's commit (seconds since 1970) to OUT, the date that the tools
# which insist on writing one (objcopy into a PE header) are given instead of today's, so that
# the same commit gives the same bytes. SOURCE_DATE_EPOCH in the environment wins; a tree
# outside git gets 0. OUT changes only when the time does, so only then are the DLLs relinked.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  execute_process(COMMAND git -C "${SOURCE}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed OR NOT epoch MATCHES "^[0-9]+$")
    set(epoch 0)
  endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "SOURCE_DATE_EPOCH is not a number of seconds: '${epoch}'")
endif()
set(before "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" before)
endif()
if(NOT before STREQUAL "${epoch}\n")
  file(WRITE "${OUT}" "${epoch}\n")
endif()
