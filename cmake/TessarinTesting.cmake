# tessarin_add_test(<name> AREA <area> SOURCES <files...> LIBS <libs...>
#                   [FIXTURES <fixture...>] [ENVIRONMENT <VAR=value...>])
# Registers one Qt Test executable with CTest, labelled by its area, run
# offscreen. FIXTURES names the outside services (see tests/support) it needs.
function(tessarin_add_test name)
  cmake_parse_arguments(T "" "AREA;TIMEOUT" "SOURCES;LIBS;FIXTURES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test tessarin_test_support tessarin_test_user_folders
    ${T_LIBS})
  tessarin_target_defaults(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_AREA}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESSARIN_SOURCE_DIR=${PROJECT_SOURCE_DIR};TESSARIN_TEST_STATE=${PROJECT_BINARY_DIR}/test-state;${T_ENVIRONMENT}")
  if(T_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  # "ctest -L database" runs every test that uses the server database
  # (scripts/test galera runs them against a cluster).
  if("mariadb" IN_LIST T_FIXTURES)
    set_property(TEST ${name} APPEND PROPERTY LABELS database)
  endif()
endfunction()
