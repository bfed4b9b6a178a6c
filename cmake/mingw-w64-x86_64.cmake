# Windows on 64-bit x86; its tests run under wine.
set(mingw_architecture x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
