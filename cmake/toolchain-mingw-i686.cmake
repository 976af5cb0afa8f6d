# 32-bit Windows build with mingw-w64: the 32-bit product, as it ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOLMERIS_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLMERIS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLMERIS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLMERIS_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLMERIS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests run under 32-bit Wine inside the root that tools/setup-win32 makes (the
# CPU is emulated there): the runner enters it and prepares the prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine32-run)
