# Gathers what the Windows program needs to run into one folder: the
# program, the Qt plugins it loads, and every DLL that they import and that
# is found in the given folders, followed from import to import as
# `objdump -p` lists them (the system's own DLLs are in none of the folders
# and stay out). Writes the installer's lists of those files beside them.
#
#   cmake -DPROGRAM=torvek.exe -DPROGRAM_NAME=Torvek.exe -DSTAGE=<folder>
#         -DPLUGINS=<plugin folder>/platforms/qwindows.dll|...
#         -DSEARCH=<folder>|<folder>... -DOBJDUMP=<objdump> -DNSH=<prefix>
#         [-DFILES=<file>=<path in the stage>|...] -P BundleDlls.cmake
#
# FILES are other files to install as they are, such as POV-Ray includes.
#
# <prefix>-install.nsh gets the installer's File lines, <prefix>-uninstall.nsh
# the uninstaller's Delete and RMDir lines, for exactly these files.
cmake_minimum_required(VERSION 3.25)
foreach(variable PROGRAM PROGRAM_NAME STAGE SEARCH OBJDUMP NSH)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "BundleDlls.cmake needs -D${variable}=...")
    endif()
endforeach()

# Lists come joined with "|", which no path here holds.
string(REPLACE "|" ";" PLUGINS "${PLUGINS}")
string(REPLACE "|" ";" SEARCH "${SEARCH}")
string(REPLACE "|" ";" FILES "${FILES}")

file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")

# Every file in the search folders, by its lower-case name: Windows finds
# DLLs whatever the case of the import.
# DLLs, the first folder's first.
set(known_names)
set(known_paths)
foreach(folder IN LISTS SEARCH)
    file(GLOB dlls LIST_DIRECTORIES false "${folder}/*.dll" "${folder}/*.DLL")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" lower)
        if(NOT lower IN_LIST known_names)
            list(APPEND known_names "${lower}")
            list(APPEND known_paths "${dll}")
        endif()
    endforeach()
endforeach()

set(staged)          # paths inside the stage, with forward slashes
set(queue)           # files whose imports are still to be read
set(done_names)

macro(stage source relative)
    get_filename_component(folder "${STAGE}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${source}" "${STAGE}/${relative}" ONLY_IF_DIFFERENT)
    list(APPEND staged "${relative}")
    list(APPEND queue "${STAGE}/${relative}")
endmacro()

stage("${PROGRAM}" "${PROGRAM_NAME}")
foreach(plugin IN LISTS PLUGINS)
    get_filename_component(kind_dir "${plugin}" DIRECTORY)
    get_filename_component(kind "${kind_dir}" NAME)
    get_filename_component(name "${plugin}" NAME)
    if(NOT EXISTS "${plugin}")
        message(FATAL_ERROR "The Qt plugin ${plugin} is not there")
    endif()
    stage("${plugin}" "${kind}/${name}")
endforeach()

foreach(entry IN LISTS FILES)
    string(FIND "${entry}" "=" at REVERSE)
    string(SUBSTRING "${entry}" 0 ${at} source)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 relative)
    get_filename_component(folder "${STAGE}/${relative}" DIRECTORY)
    file(MAKE_DIRECTORY "${folder}")
    file(COPY_FILE "${source}" "${STAGE}/${relative}")
    list(APPEND staged "${relative}")
endforeach()

while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}"
        OUTPUT_VARIABLE dump RESULT_VARIABLE status ERROR_VARIABLE error)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${OBJDUMP} -p ${file} failed: ${error}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(STRIP "${name}" name)
        string(TOLOWER "${name}" lower)
        list(FIND known_names "${lower}" index)
        if(lower IN_LIST done_names OR index EQUAL -1)
            continue()
        endif()
        list(APPEND done_names "${lower}")
        list(GET known_paths ${index} dll)
        get_filename_component(real_name "${dll}" NAME)
        stage("${dll}" "${real_name}")
    endforeach()
endwhile()

# The installer's lists, in NSIS's own syntax: paths with backslashes.
set(install_lines "")
set(uninstall_lines "")
set(folders)
list(SORT staged)
foreach(relative IN LISTS staged)
    string(REPLACE "/" "\\" windows_path "${relative}")
    get_filename_component(folder "${relative}" DIRECTORY)
    string(REPLACE "/" "\\" windows_folder "${folder}")
    string(APPEND install_lines "SetOutPath \"$INSTDIR")
    if(folder)
        string(APPEND install_lines "\\${windows_folder}")
        list(APPEND folders "${windows_folder}")
    endif()
    string(APPEND install_lines "\"\nFile \"${STAGE}/${relative}\"\n")
    string(APPEND uninstall_lines "Delete \"$INSTDIR\\${windows_path}\"\n")
endforeach()
# Every folder that holds a file or a folder, the deepest first, so that
# each is empty when its turn comes.
set(all_folders)
foreach(folder IN LISTS folders)
    while(folder)
        list(APPEND all_folders "${folder}")
        string(FIND "${folder}" "\\" at REVERSE)
        if(at EQUAL -1)
            break()
        endif()
        string(SUBSTRING "${folder}" 0 ${at} folder)
    endwhile()
endforeach()
set(folders ${all_folders})
list(REMOVE_DUPLICATES folders)
list(SORT folders)
list(REVERSE folders)
foreach(folder IN LISTS folders)
    string(APPEND uninstall_lines "RMDir \"$INSTDIR\\${folder}\"\n")
endforeach()
string(APPEND install_lines "SetOutPath \"$INSTDIR\"\n")
file(WRITE "${NSH}-install.nsh" "${install_lines}")
file(WRITE "${NSH}-uninstall.nsh" "${uninstall_lines}")
list(LENGTH staged count)
message(STATUS "Staged ${count} files in ${STAGE}")
