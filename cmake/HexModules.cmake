# One static library per core subsystem, built from src/<name>/*.cpp (never
# from ui/ folders). A subsystem with no sources yet is an interface library,
# so the dependency graph stays the same while subsystems are filled in.
function(hex_core_module name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp
                                   ${CMAKE_SOURCE_DIR}/src/${name}/generated/*.cpp)
  set(_deps)
  foreach(d IN LISTS ARGN)
    list(APPEND _deps hex_${d})
  endforeach()
  if(_src)
    add_library(hex_${name} STATIC ${_src})
    target_include_directories(hex_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(hex_${name} PUBLIC ${_deps})
  else()
    add_library(hex_${name} INTERFACE)
    target_include_directories(hex_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(hex_${name} INTERFACE ${_deps})
  endif()
endfunction()

# GoogleTest executable for one core subsystem: tests/<name>/*.cpp.
function(hex_core_test name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT _src)
    return()
  endif()
  add_executable(test_${name} ${_src})
  target_link_libraries(test_${name} PRIVATE hexcore GTest::gtest GTest::gtest_main ${ARGN})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(test_${name} PRIVATE
    HEX_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    HEX_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources"
    HEX_RUNTIME_DIR="${HEX_RUNTIME_DIR}")
  add_dependencies(test_${name} hex_runtime)
  add_test(NAME ${name} COMMAND test_${name} --gtest_brief=1)
endfunction()

# Links external libraries into a subsystem whether or not it has sources yet.
function(hex_module_link name)
  get_target_property(_type hex_${name} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(hex_${name} INTERFACE ${ARGN})
  else()
    target_link_libraries(hex_${name} PUBLIC ${ARGN})
  endif()
endfunction()
