# The program start on Windows and Torvek's include file for POV-Ray for
# Windows: plain Win32, no Qt.
add_library(torvek_program_starter STATIC ProgramStarterWin.cpp
    PovrayWindowsInclude.h PovrayWindowsInclude.cpp)
target_include_directories(torvek_program_starter PUBLIC ${TORVEK_SOURCE_ROOT})
target_link_libraries(torvek_program_starter PUBLIC torvek_platform torvek_host_interface torvek_povray_interface)
set_target_properties(torvek_program_starter PROPERTIES AUTOMOC OFF)

if(TORVEK_PLAIN_PARTS_ONLY)
    return()
endif()

# The renders on Windows: POV-Ray for Windows, or the engine (CMakeLists.txt).
add_library(torvek_povray_windows STATIC RenderStarterWin.cpp)
target_link_libraries(torvek_povray_windows
    PUBLIC torvek_program_starter torvek_povray_render torvek_render_settings
    PRIVATE torvek_platform)
set_target_properties(torvek_povray_windows PROPERTIES AUTOMOC OFF)
