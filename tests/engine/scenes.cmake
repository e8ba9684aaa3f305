# The scenes the engine must render to the same pixels as Debian's povray,
# on Linux and under Wine: a row is <name>|<scene>|<files beside it>|<options>
# (lists with ",", paths from the source root). The pixels of media and of
# jittered antialiasing depend on which thread takes which block, so those
# render on one thread; the others on two.
set(torvek_engine_pixel_scenes
    "torvek_single_gem|tests/scene/golden/single_gem.pov||+WT2"
    "torvek_double_nogem|tests/scene/golden/double_nogem.pov||+WT2,+A0.3"
    "noise_textures|tests/engine/scenes/noise_textures.pov||+WT1,+A0.3"
    "media|tests/engine/scenes/media.pov||+WT1"
    "antialiasing|tests/engine/scenes/antialiasing.pov||+WT1,+A0.05,+AM2,+R3,+J1.0"
    "image_map|tests/engine/scenes/image_map.pov|tests/engine/scenes/map.ppm|+WT2")

# Adds one test a row: <prefix>.<name>, running same_pixels.cmake with the
# given engine (and Wine, when it is given) and the remaining arguments'
# test properties.
function(torvek_engine_pixel_tests prefix engine wine)
    foreach(row IN LISTS torvek_engine_pixel_scenes)
        string(REPLACE "|" ";" fields "${row}")
        list(GET fields 0 name)
        list(GET fields 1 scene)
        list(GET fields 2 beside)
        list(GET fields 3 options)
        string(REPLACE "," ";" options "${options}")
        set(beside_files)
        if(beside)
            string(REPLACE "," ";" beside "${beside}")
            foreach(file IN LISTS beside)
                list(APPEND beside_files "${PROJECT_SOURCE_DIR}/${file}")
            endforeach()
        endif()
        string(REPLACE ";" "\\;" options "${options}")
        string(REPLACE ";" "\\;" beside_files "${beside_files}")
        add_test(NAME ${prefix}.${name}
            COMMAND ${CMAKE_COMMAND} -DENGINE=${engine} -DWINE=${wine}
                -DPOVRAY=${TORVEK_DEBIAN_POVRAY} -DCOMPARE=${TORVEK_COMPARE}
                -DSCENE=${PROJECT_SOURCE_DIR}/${scene} -DBESIDE=${beside_files}
                -DOPTIONS=${options} -DLIBRARIES=${PROJECT_SOURCE_DIR}/resources/povray
                -DWORK=${CMAKE_CURRENT_BINARY_DIR}/pixels/${name}
                -P ${PROJECT_SOURCE_DIR}/tests/engine/same_pixels.cmake)
        set_tests_properties(${prefix}.${name} PROPERTIES ${ARGN})
    endforeach()
endfunction()
