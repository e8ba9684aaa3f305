# Renders one scene with Torvek's POV-Ray engine and with Debian's povray,
# and fails unless the two pictures have the same pixels (ImageMagick's
# compare -metric AE gives 0).
#
#   cmake -DENGINE=<the engine's povray or povray.exe> [-DWINE=<wine64>]
#         -DPOVRAY=<Debian's povray> -DCOMPARE=<ImageMagick's compare>
#         -DSCENE=<scene.pov> [-DBESIDE=<files the scene reads>]
#         [-DOPTIONS=<POV-Ray options>] [-DLIBRARIES=<include folders>]
#         -DWORK=<a folder of its own> -P same_pixels.cmake
#
# Both run in the work folder, with the same options and include folders
# (under Wine as Z: paths, with the engine's own stock include folder;
# natively each reads the standard ones from its povray.ini). The engine
# under Wine says every failure on standard error and still exits 0, so a
# picture that is not there is the sign; its messages are shown then.
cmake_minimum_required(VERSION 3.25)
foreach(variable ENGINE POVRAY COMPARE SCENE WORK)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "same_pixels.cmake needs -D${variable}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(COPY_FILE "${SCENE}" "${WORK}/scene.pov")
foreach(file IN LISTS BESIDE)
    file(COPY "${file}" DESTINATION "${WORK}")
endforeach()
set(options +W160 +H120 -D ${OPTIONS})

set(engine_command "${ENGINE}")
set(engine_libraries)
set(debian_libraries)
foreach(folder IN LISTS LIBRARIES)
    list(APPEND debian_libraries "+L${folder}")
endforeach()
if(WINE)
    set(engine_command "${WINE}" "${ENGINE}")
    get_filename_component(engine_folder "${ENGINE}" DIRECTORY)
    foreach(folder IN LISTS LIBRARIES ITEMS "${engine_folder}/include")
        string(REPLACE "/" "\\" folder "Z:${folder}")
        list(APPEND engine_libraries "+L${folder}")
    endforeach()
    list(APPEND debian_libraries +L/usr/share/povray-3.7/include)
else()
    set(engine_libraries ${debian_libraries})
endif()

execute_process(COMMAND ${engine_command} +Iscene.pov +Oengine.png ${options} ${engine_libraries}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT EXISTS "${WORK}/engine.png" OR (NOT WINE AND NOT status EQUAL 0))
    message(FATAL_ERROR "The engine (status ${status}) wrote no picture:\n${messages}")
endif()

execute_process(COMMAND "${POVRAY}" +Iscene.pov +Odebian.png ${options} ${debian_libraries}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE messages)
if(NOT status EQUAL 0 OR NOT EXISTS "${WORK}/debian.png")
    message(FATAL_ERROR "Debian's povray (status ${status}) wrote no picture:\n${messages}")
endif()

# compare prints the number of pixels that differ; it fails on pictures of
# different sizes.
execute_process(COMMAND "${COMPARE}" -metric AE engine.png debian.png difference.png
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE differing)
string(STRIP "${differing}" differing)
if(NOT differing STREQUAL "0")
    message(FATAL_ERROR "The engine's picture differs from Debian's povray's in ${differing} "
        "pixels (compare status ${status}): see ${WORK}/difference.png")
endif()
message(STATUS "The engine and Debian's povray rendered the same pixels")
