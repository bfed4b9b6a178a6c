# Windows on 32-bit x86: compiled and linked, its tests too, but not run, as
# these machines have no wine for 32-bit programs (scripts/test-windows).
set(mingw_architecture i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
