# Every static library links whole into a program of its own, with nothing but what it declares.
# A program takes from a static library only the objects it needs, so a library that calls one it
# does not declare still links wherever that one happens to stand later on the link line, and stops
# linking when an optimisation level or a new caller changes the order. Linked whole, every object
# of the library must find each symbol it calls among its own declarations, in every tree.

function(kavel_add_link_checks)
  kavel_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(libraries)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  set(entry ${PROJECT_BINARY_DIR}/link-checks/link_check_main.cpp)
  file(CONFIGURE OUTPUT ${entry} CONTENT "int main() { return 0; }\n")
  add_custom_target(kavel_link_checks ALL)
  foreach(library ${libraries})
    set(check link_check_${library})
    add_executable(${check} ${entry})
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
    kavel_target_options(${check})
    set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/link-checks
                                              EXCLUDE_FROM_ALL ON)
    add_dependencies(kavel_link_checks ${check})
  endforeach()
  # Each function and variable has one body across the libraries (cmake/one_definition.sh): a
  # function defined out of line in one library and inline in another's header links silently,
  # with whichever body the linker meets first. It compares only the copies some object emits: an
  # inline copy inlined into all its callers leaves no symbol, in the sanitizer tree (-O1) too.
  if(KAVEL_BUILD_TESTS)
    set(files)
    foreach(library ${libraries})
      list(APPEND files $<TARGET_FILE:${library}>)
    endforeach()
    add_test(NAME one_definition COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/one_definition.sh ${files})
    set_tests_properties(one_definition PROPERTIES LABELS unit)
  endif()
endfunction()

# The fuzz tree builds what fuzzing needs: the targets, their seeds and the sample world.
if(NOT KAVEL_FUZZ)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL kavel_add_link_checks)
endif()
