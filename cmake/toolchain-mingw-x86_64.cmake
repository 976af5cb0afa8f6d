# 64-bit Windows build with mingw-w64 (posix thread model for std::thread and std::mutex).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOLMERIS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLMERIS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLMERIS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLMERIS_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${TOLMERIS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests run under Wine through the project's runner, which prepares the private prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
