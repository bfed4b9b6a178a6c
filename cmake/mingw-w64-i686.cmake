# Windows on 32-bit x86: compiled and linked only, as these machines cannot
# run 32-bit programs.
set(mingw_architecture i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
