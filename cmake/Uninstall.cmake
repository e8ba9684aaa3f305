# Removes every file that the last "cmake --install" of this build folder
# wrote (install_manifest.txt); folders are left, as they may be shared.
if(NOT EXISTS install_manifest.txt)
    message(FATAL_ERROR "install_manifest.txt not found: nothing was installed from this build folder")
endif()
file(STRINGS install_manifest.txt files)
foreach(file IN LISTS files)
    if(EXISTS "$ENV{DESTDIR}${file}" OR IS_SYMLINK "$ENV{DESTDIR}${file}")
        message(STATUS "Removing $ENV{DESTDIR}${file}")
        file(REMOVE "$ENV{DESTDIR}${file}")
    endif()
endforeach()
