# Writes the French manual page of one program from its own --aide and
# --version, with help2man, gzipped as Debian wants it.
#   cmake -DPROGRAMME=path -DNOM=name -DRESUME=summary -DVERSION=x.y.z
#         -DLOCALES=folder -DSECTIONS=name.h2m -DPAGE=out.1.gz -P PageManuel.cmake
# SECTIONS holds the program's own sections in help2man's include format
# (paquet/man/: FICHIERS, and SYNOPSIS where the --aide has no usage line
# help2man reads as one).
# help2man titles the sections in the language of its locale: LOCALES holds a
# fr_FR.UTF-8 locale compiled for the build, so that no locale of the machine
# is needed.
foreach(v PROGRAMME NOM RESUME VERSION LOCALES SECTIONS PAGE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "PageManuel.cmake : ${v} manque")
  endif()
endforeach()

set(inclus "${PAGE}.h2m")
string(REPLACE "-" "\\-" nom_roff "${NOM}")
file(WRITE "${inclus}" "[NOM]
${nom_roff} \\- ${RESUME}

[VOIR AUSSI]
Les pages de référence de la suite, dans /usr/share/doc/quillon :
docs/tarivue.md (le contrôleur, le paquet, le service et les comptes qui
lancent chaque programme), docs/outils.md (tarivue\\-articles et
tarivue\\-simulateur), docs/sepafil.md ; README.md pour l'installation.
")
file(READ "${SECTIONS}" propres)
file(APPEND "${inclus}" "\n${propres}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LOCPATH=${LOCALES} LC_ALL=fr_FR.UTF-8 QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          help2man --locale=fr_FR.UTF-8 --no-info --section=1 "--source=Quillon ${VERSION}"
          --help-option=--aide --version-option=--version --include=${inclus}
          --output=${PAGE}.tmp ${PROGRAMME}
  RESULT_VARIABLE code ERROR_VARIABLE erreurs)
if(NOT code EQUAL 0 OR NOT erreurs STREQUAL "")
  message(FATAL_ERROR "help2man ${NOM} (code ${code}) : ${erreurs}")
endif()
execute_process(COMMAND gzip -9 --no-name --force ${PAGE}.tmp RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip ${PAGE}.tmp (code ${code})")
endif()
file(RENAME ${PAGE}.tmp.gz ${PAGE})
file(REMOVE "${inclus}")
