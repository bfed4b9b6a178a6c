# Cross-builds for Windows with Debian's mingw-w64 compilers, the -posix
# ones, whose libstdc++ has std::thread; mingw_architecture names the target
# (x86_64 or i686).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${mingw_architecture})
set(CMAKE_C_COMPILER ${mingw_architecture}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_architecture}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_architecture}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_architecture}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
