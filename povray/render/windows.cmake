# The program start on Windows: plain Win32, no Qt.
add_library(torvek_program_starter STATIC ProgramStarterWin.cpp)
target_include_directories(torvek_program_starter PUBLIC ${TORVEK_SOURCE_ROOT})
target_link_libraries(torvek_program_starter PUBLIC torvek_platform torvek_host_interface torvek_povray_interface)
set_target_properties(torvek_program_starter PROPERTIES AUTOMOC OFF)
