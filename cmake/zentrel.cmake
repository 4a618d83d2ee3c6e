# Helpers shared by every folder's CMakeLists.txt.

# zentrel_library(<name> [DEPS libs...]): one static library from the *.cpp files of the
# current folder. Includes are written from the repository root ("app/base/kx_string.h").
function(zentrel_library name)
  cmake_parse_arguments(Z "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${Z_DEPS})
endfunction()

# zentrel_test(<name> [DEPS libs...] [ENV vars...]): one GoogleTest runner from the *.cpp files
# of the current tests folder; each test case becomes a CTest test. Every test runs with a
# fresh private ZENTREL_HOME so no test sees the user's data folder or another test's files.
function(zentrel_test name)
  cmake_parse_arguments(Z "" "" "DEPS;ENV" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${Z_DEPS} test_support GTest::gtest GTest::gmock)
  add_dependencies(${name} app_resources)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ZENTREL_TEST_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures;ZENTREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};${Z_ENV}")
endfunction()
