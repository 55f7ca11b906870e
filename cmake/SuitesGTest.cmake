# quillon_suites_gtest(TARGET PROPRIETES prop value ...)
# Registers each test suite of a GoogleTest program as one ctest test, named
# after the suite and run as "--gtest_filter=<suite>.*", instead of one test
# per case: a program starts once per suite rather than once per case, which
# is most of the time of small cases. The suites are listed after each build
# of the program (SuitesGTestListe.cmake), as gtest_discover_tests does for
# the cases.
set(QUILLON_SUITES_GTEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SuitesGTestListe.cmake)

function(quillon_suites_gtest cible)
  cmake_parse_arguments(S "" "" "PROPRIETES" ${ARGN})
  # The properties, written once here in bracket arguments, so that "=",
  # ":" or ";" inside a value reach ctest untouched.
  set(texte "")
  list(LENGTH S_PROPRIETES n)
  math(EXPR fin "${n} - 1")
  foreach(i RANGE 0 ${fin} 2)
    math(EXPR j "${i} + 1")
    list(GET S_PROPRIETES ${i} nom)
    list(GET S_PROPRIETES ${j} valeur)
    string(APPEND texte " ${nom} [==[${valeur}]==]")
  endforeach()
  set(dossier ${CMAKE_CURRENT_BINARY_DIR})
  file(WRITE ${dossier}/${cible}_proprietes.txt "${texte}")
  set(liste ${dossier}/${cible}_suites.cmake)
  add_custom_command(TARGET ${cible} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D PROGRAMME=$<TARGET_FILE:${cible}> -D SORTIE=${liste}
            -D PROPRIETES=${dossier}/${cible}_proprietes.txt -P ${QUILLON_SUITES_GTEST_SCRIPT}
    VERBATIM)
  set(inclusion ${dossier}/${cible}_suites_include.cmake)
  file(WRITE ${inclusion}
    "if(EXISTS [==[${liste}]==])\n  include([==[${liste}]==])\nelse()\n"
    "  add_test([==[${cible}_NON_CONSTRUIT]==] [==[${cible}_NON_CONSTRUIT]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${inclusion})
endfunction()
