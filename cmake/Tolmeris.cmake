# Build rules shared by every folder of the suite.

set(TOLMERIS_WARNINGS -Wall -Wextra)

if(WIN32)
  enable_language(RC)
  set(TOLMERIS_WINDOWS ON)
  # Static C and C++ runtimes in every module, so a deliverable runs on a bare Windows.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
else()
  set(TOLMERIS_WINDOWS OFF)
endif()

if(TOLMERIS_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT WIN32 AND TOLMERIS_FUZZ)
  set(TOLMERIS_CAN_FUZZ ON)
else()
  set(TOLMERIS_CAN_FUZZ OFF)
endif()

# Format and algorithm code: no windows.h, built for every preset.
function(tolmeris_layer1_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${TOLMERIS_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/core/include)
endfunction()

# A DLL of the suite. Its .def file names every export with its stdcall
# decoration (Name@bytes) and its ordinal where it has one; the 64-bit build
# strips the decorations, the 32-bit build exports undecorated names and gets
# an import library whose symbols keep the decoration the callers reference.
function(tolmeris_dll name)
  cmake_parse_arguments(ARG "" "DEF" "SOURCES;LIBS" ${ARGN})
  set(def_in ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DEF})
  set(def_out ${CMAKE_CURRENT_BINARY_DIR}/${name}.def)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def_in})
  file(READ ${def_in} def_text)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" def_text "${def_text}")
  endif()
  file(WRITE ${def_out} "${def_text}")
  add_library(${name} SHARED ${ARG_SOURCES} ${def_out})
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name})
  target_compile_options(${name} PRIVATE ${TOLMERIS_WARNINGS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/core/include)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${name} PRIVATE -Wl,--kill-at)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${TOLMERIS_TRIPLE}-dlltool -k -d ${def_out} -D ${name}.dll -l $<TARGET_LINKER_FILE:${name}>
      VERBATIM)
  endif()
endfunction()

# One test program: one CTest test, so Wine starts once per program.
function(tolmeris_test name)
  cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOLMERIS_WARNINGS})
  if(TOLMERIS_WINDOWS)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest tolm_windows_test_main)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set(env "TOLMERIS_SOURCE_DIR=${PROJECT_SOURCE_DIR};TOLMERIS_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_ENV)
    list(APPEND env ${ARG_ENV})
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()

# A libFuzzer target over layer-1 code (native clang preset only), also run
# for a bounded time as a test so that a crash fails the run. SEEDS names
# folders of well-formed inputs to start from.
function(tolmeris_fuzz name)
  cmake_parse_arguments(ARG "" "SECONDS" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT TOLMERIS_CAN_FUZZ)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${TOLMERIS_WARNINGS} -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name}
    COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 -print_final_stats=0 ${corpus} ${ARG_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
endfunction()
