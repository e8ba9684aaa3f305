# Makes the Wine prefix the Windows tests share, once per build tree; the
# test sets WINEPREFIX and keeps Wine from asking to install Mono or Gecko.
#   cmake -DWINE=... -P make_wine_prefix.cmake
if(EXISTS "$ENV{WINEPREFIX}/system.reg")
    message(STATUS "Wine prefix $ENV{WINEPREFIX} is already there")
    return()
endif()
file(REMOVE_RECURSE "$ENV{WINEPREFIX}")
execute_process(COMMAND ${WINE} wineboot --init COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS "$ENV{WINEPREFIX}/drive_c")
    message(FATAL_ERROR "wineboot made no drive C: in $ENV{WINEPREFIX}")
endif()
