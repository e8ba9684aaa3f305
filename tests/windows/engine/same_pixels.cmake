# Renders one scene with POV-Ray's engine for Windows under Wine and with
# Debian's povray, and fails unless the two pictures have the same pixels.
#
#   cmake -DWINE=<wine64> -DENGINE=<the folder tools/windows-povray.sh prints>
#         -DPOVRAY=<Debian's povray> -DCOMPARE=<ImageMagick's compare>
#         -DSCENE=<scene.pov> -DWORK=<an empty folder> -P same_pixels.cmake
#
# The engine says every failure on standard error and still exits 0, so a
# picture that is not there is the sign; its messages are shown then.
cmake_minimum_required(VERSION 3.25)
foreach(variable WINE ENGINE POVRAY COMPARE SCENE WORK)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "same_pixels.cmake needs -D${variable}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${SCENE}" "${WORK}/scene.pov")
set(options +W160 +H120 +A0.3 -D)

# The engine runs in the work folder, on Wine's Z: drive, with its own
# include folder.
string(REPLACE "/" "\\" engine_include "Z:${ENGINE}/include")
execute_process(COMMAND "${WINE}" "${ENGINE}/povray.exe" +Iscene.pov +Owindows.png ${options}
        "+L${engine_include}"
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT EXISTS "${WORK}/windows.png")
    message(FATAL_ERROR "The engine under Wine (status ${status}) wrote no picture:\n${messages}")
endif()

execute_process(COMMAND "${POVRAY}" +Iscene.pov +Odebian.png ${options}
        +L/usr/share/povray-3.7/include
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK}/debian.png")
    message(FATAL_ERROR "Debian's povray (status ${status}) wrote no picture:\n${messages}")
endif()

# compare prints the number of pixels that differ; it fails on pictures of
# different sizes.
execute_process(COMMAND "${COMPARE}" -metric AE windows.png debian.png difference.png
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE differing)
string(STRIP "${differing}" differing)
if(NOT differing STREQUAL "0")
    message(FATAL_ERROR "The engine's picture differs from Debian's povray's in ${differing} "
        "pixels (compare status ${status}): see ${WORK}/difference.png")
endif()
message(STATUS "The engine under Wine and Debian's povray rendered the same pixels")
