# Run after each build of a GoogleTest program (see SuitesGTest.cmake):
# writes SORTIE, one ctest test per suite of PROGRAMME.
execute_process(COMMAND ${PROGRAMME} --gtest_list_tests
  OUTPUT_VARIABLE liste RESULT_VARIABLE code TIMEOUT 60)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAMME} --gtest_list_tests a échoué (${code}) :\n${liste}")
endif()
file(READ ${PROPRIETES} proprietes)
string(REPLACE "\n" ";" lignes "${liste}")
set(texte "")
foreach(ligne IN LISTS lignes)
  # A suite is a line that does not start with a space, "Suite." followed by
  # an optional comment (a typed or parameterised suite's parameter).
  if(ligne MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
    set(suite ${CMAKE_MATCH_1})
    string(APPEND texte
      "add_test([==[${suite}]==] [==[${PROGRAMME}]==] [==[--gtest_filter=${suite}.*]==] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES${proprietes})\n")
  endif()
endforeach()
file(WRITE ${SORTIE} "${texte}")
