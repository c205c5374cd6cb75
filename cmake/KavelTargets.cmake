# One place for warnings and sanitizer options; every target of the project goes through it.

function(kavel_target_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wpedantic)
  if(KAVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KAVEL_SANITIZE STREQUAL "address")
    # Float-to-integer conversions out of range are checked too: not every compiler counts them as
    # undefined behaviour's group.
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow
                                             -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
  elseif(KAVEL_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  elseif(NOT KAVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KAVEL_SANITIZE must be empty, 'address' or 'thread'")
  endif()
  if(KAVEL_FUZZ)
    # Undefined behaviour stops the run like any crash, so that the fuzzer keeps the input.
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow
                                             -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined,float-cast-overflow)
  endif()
endfunction()

# Test, fuzz and benchmark code: GCC's optimiser reports false positives inside inlined standard
# containers and strings in their tables of cases, so these warnings stay on for the sources only.
function(kavel_quiet_false_positives target)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized -Wno-array-bounds
                                           -Wno-restrict -Wno-stringop-overread -Wno-stringop-overflow>)
endfunction()

function(kavel_test_target_options target)
  kavel_target_options(${target})
  kavel_quiet_false_positives(${target})
  # The sanitizer builds spend most of their time compiling test sources: unoptimised, they build in
  # about half the time, and the libraries they call keep their optimisation.
  if(NOT KAVEL_FUZZ)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O0>)
  endif()
endfunction()

# Every target defined in a directory and the directories below it, for the settings that are given
# once every directory is read.
function(kavel_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kavel_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# A static library made of every source file of one folder (or of several: a layer of the
# simulation may take the files of two subsystem folders), less the files named after EXCLUDE
# (a program's entry that lives beside the library it links).
function(kavel_add_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCLUDE")
  set(sources)
  foreach(folder ${dir} ${arg_UNPARSED_ARGUMENTS})
    file(GLOB folder_sources CONFIGURE_DEPENDS ${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  if(arg_EXCLUDE)
    list(REMOVE_ITEM sources ${arg_EXCLUDE})
  endif()
  if(NOT sources)
    # A subsystem whose folder has no sources yet still gives a linkable library.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  kavel_target_options(${name})
endfunction()
