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
  set_property(GLOBAL APPEND PROPERTY TOLMERIS_LAYER1_LIBRARIES ${name})
endfunction()

# The layer-1 libraries that every deliverable's layer 1 may link; any other
# link from one deliverable's layer 1 to another's fails the configuration.
# A deliverable is its top folder (main/ is one program; outside/X is X).
set(TOLMERIS_SHARED_LAYER1 tolm_core_lib tolm_sort_lib tolm_indexing_lib tolm_update_lib tolm_form_lib)
# Links allowed for now, each as "from>to": the modification takes data
# entry's checks of typed values and the rules of a record.
set(TOLMERIS_LAYER1_EXCEPTIONS "tolm_modify_lib>tolm_entry_lib")

function(tolmeris_deliverable_of target out)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
  string(REPLACE "/" ";" parts "${relative}")
  list(GET parts 0 top)
  if(top STREQUAL "outside")
    list(GET parts 1 top)
  endif()
  set(${out} ${top} PARENT_SCOPE)
endfunction()

function(tolmeris_check_layer1_links)
  get_property(libraries GLOBAL PROPERTY TOLMERIS_LAYER1_LIBRARIES)
  foreach(from ${libraries})
    tolmeris_deliverable_of(${from} from_deliverable)
    get_target_property(links ${from} LINK_LIBRARIES)
    if(NOT links)
      continue()
    endif()
    foreach(to ${links})
      if(NOT to IN_LIST libraries OR to IN_LIST TOLMERIS_SHARED_LAYER1 OR "${from}>${to}" IN_LIST TOLMERIS_LAYER1_EXCEPTIONS)
        continue()
      endif()
      tolmeris_deliverable_of(${to} to_deliverable)
      if(NOT to_deliverable STREQUAL from_deliverable)
        message(FATAL_ERROR "${from} (${from_deliverable}) links ${to} (${to_deliverable}): a deliverable's layer 1 "
                            "links only its own, the core, the sort, indexing, the update library and the form layer")
      endif()
    endforeach()
  endforeach()
endfunction()

# The private folders of a deliverable (lib/, win/, common/) are its own: no
# target of the product publishes one, and none names another deliverable's.
# What one deliverable shares with another lives under its include/. Tests,
# their fixtures and the benchmarks may look inside what they exercise.
function(tolmeris_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    tolmeris_targets_under(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tolmeris_check_private_folders)
  tolmeris_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(dir ${target} SOURCE_DIR)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
    if(relative MATCHES "(^|/)(tests|bench)(/|$)" OR relative STREQUAL "")
      continue()
    endif()
    tolmeris_deliverable_of(${target} own)
    foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(folders ${target} ${property})
      if(NOT folders)
        continue()
      endif()
      foreach(folder ${folders})
        if(NOT folder MATCHES "^${PROJECT_SOURCE_DIR}/(.+)/(lib|win|common)$")
          continue()
        endif()
        string(REGEX REPLACE "^(outside/)?([^/]+).*$" "\\2" owner "${CMAKE_MATCH_1}")
        if(property STREQUAL "INTERFACE_INCLUDE_DIRECTORIES")
          message(FATAL_ERROR "${target} publishes the private folder ${folder}: what another deliverable includes "
                              "belongs under include/tolmeris/<deliverable>/")
        elseif(NOT owner STREQUAL own)
          message(FATAL_ERROR "${target} (${own}) reaches the private folder ${folder} of ${owner}: include what "
                              "${owner} puts under include/")
        endif()
      endforeach()
    endforeach()
  endforeach()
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

# The target "product": the programs, DLLs and data files that the suite runs
# with (tools/run-demo builds only it), without the test programs, the
# benchmarks and the fuzz targets. Taken from every target defined outside a
# tests/ or bench/ folder: executables, DLLs and the custom targets built by
# default (message files, checked resource sets).
function(tolmeris_collect_product_targets dir out)
  set(found "")
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${dir})
  if(NOT relative MATCHES "(^|/)(tests|bench)(/|$)")
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        list(APPEND found ${target})
      elseif(type STREQUAL "UTILITY")
        get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
        if(NOT excluded)
          list(APPEND found ${target})
        endif()
      endif()
    endforeach()
  endif()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    tolmeris_collect_product_targets(${child} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tolmeris_product_target)
  tolmeris_collect_product_targets(${PROJECT_SOURCE_DIR} targets)
  add_custom_target(product)
  if(targets)
    add_dependencies(product ${targets})
  endif()
endfunction()

# A test that drives the main program in its own process (the road from the
# frame's commands into a library) sees what the main program's own tests see:
# the frame's folders and its test driver, and the query engine with its test
# fixture.
function(tolmeris_program_road_test target)
  target_include_directories(${target} PRIVATE
    ${PROJECT_SOURCE_DIR}/main/frame/tests ${PROJECT_SOURCE_DIR}/main/frame/win ${PROJECT_SOURCE_DIR}/main/frame/lib
    ${PROJECT_SOURCE_DIR}/outside/helvar/tests ${PROJECT_SOURCE_DIR}/outside/helvar/lib)
endfunction()

# Every program and DLL built for Windows allocates through the kept blocks
# (core/heap/kept_blocks.cpp): the large blocks that an update lets go serve
# its next steps instead of coming back from the system as fresh memory.
function(tolmeris_keep_heap_blocks)
  if(NOT TOLMERIS_WINDOWS OR NOT TARGET tolm_kept_blocks)
    return()
  endif()
  tolmeris_targets_under(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(own ${target} TOLMERIS_OWN_ALLOCATION)
    if(own)
      continue()  # a module with an operator new of its own
    endif()
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:tolm_kept_blocks>)
    endif()
  endforeach()
endfunction()
