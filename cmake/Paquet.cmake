# The Debian package quillon_<version>_amd64.deb (cmake --build --preset
# default --target package). Layout on the target machine:
#   /usr/bin/sepafil, tarivue-simulateur, tarivue-articles   the programs
#   /usr/bin/tarivue -> ../lib/quillon/tarivue               the controller with its
#                                   window, and the service without any window
#   /usr/bin/tarivued -> ../lib/quillon/tarivued             system, whose own
#   /usr/lib/quillon/QUILLON.INI -> /etc/quillon/QUILLON.INI  folder holds the
#                                                            suite's QUILLON.INI
#   /etc/quillon/QUILLON.INI        conffile: CHEMIN_SERVEUR=/var/lib/quillon
#   /lib/systemd/system/tarivue@.service   one controller per dossier
#   /lib/systemd/system/tarivue@.socket    its kiosks' UDP port, held from boot
#   /usr/lib/sysctl.d/30-quillon.conf  net.core.rmem_max for the controller's
#                                   receive buffer
#   /usr/share/man/man1/*.1.gz      a French manual page per program
#   /usr/share/doc/quillon/         README.md, CONTRIBUTING.md, docs/ (the
#                                   reference pages), copyright, changelog.gz
#   /usr/share/quillon/PREFERENCES.INI  commented template of a dossier's preferences
#   /var/lib/quillon                suite base folder, owned by the system user
#                                   quillon (created by postinst)
# Links follow Debian's policy: relative inside /usr, absolute from /usr to
# /etc. The package test points the second one at its unpacked tree's own
# conffile.
set(QUILLON_MAINTENEUR "Équipe Quillon <quillon@example.org>" CACHE STRING
  "Maintainer of the Debian package, \"Name <address>\" (its Maintainer field and changelog)")

set(QUILLON_PAQUET_DIR ${PROJECT_SOURCE_DIR}/paquet)
set(genere ${CMAKE_BINARY_DIR}/paquet)
file(MAKE_DIRECTORY ${genere}/bin ${genere}/lib ${genere}/man)
file(CREATE_LINK ../lib/quillon/tarivue ${genere}/bin/tarivue SYMBOLIC)
file(CREATE_LINK ../lib/quillon/tarivued ${genere}/bin/tarivued SYMBOLIC)
file(CREATE_LINK /etc/quillon/QUILLON.INI ${genere}/lib/QUILLON.INI SYMBOLIC)

# help2man titles a page's sections in the language of its locale: a French
# locale compiled into the build folder, whatever locales the machine has.
find_program(QUILLON_HELP2MAN help2man REQUIRED)
find_program(QUILLON_LOCALEDEF localedef REQUIRED)
set(QUILLON_LOCALES ${genere}/locales)
# The locale's folder is made first: Ninja makes an output's folder itself,
# the Makefile generators do not.
add_custom_command(OUTPUT ${QUILLON_LOCALES}/fr_FR.UTF-8/LC_CTYPE
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLON_LOCALES}/fr_FR.UTF-8
  COMMAND ${QUILLON_LOCALEDEF} --inputfile=fr_FR --charmap=UTF-8 ${QUILLON_LOCALES}/fr_FR.UTF-8
  COMMENT "Locale fr_FR.UTF-8 des pages de manuel" VERBATIM)

# Every file the package takes from the build besides the programs (manual
# pages, changelog): built with everything, and before the package's test.
add_custom_target(quillon_paquet ALL)

# A program of the package: installed into DESTINATION, with a French manual
# page made at build time from its own --aide, titled NAME - RESUME, with the
# sections of paquet/man/NAME.h2m (FICHIERS...). One call per program.
function(quillon_programme_paquet cible)
  cmake_parse_arguments(P "" "DESTINATION;RESUME" "" ${ARGN})
  install(TARGETS ${cible} RUNTIME DESTINATION ${P_DESTINATION})
  set(page ${genere}/man/${cible}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAMME=$<TARGET_FILE:${cible}> -DNOM=${cible} -DRESUME=${P_RESUME}
            -DVERSION=${PROJECT_VERSION} -DLOCALES=${QUILLON_LOCALES} -DPAGE=${page}
            -DSECTIONS=${QUILLON_PAQUET_DIR}/man/${cible}.h2m
            -P ${PROJECT_SOURCE_DIR}/cmake/PageManuel.cmake
    DEPENDS ${cible} ${PROJECT_SOURCE_DIR}/cmake/PageManuel.cmake ${QUILLON_PAQUET_DIR}/man/${cible}.h2m
            ${QUILLON_LOCALES}/fr_FR.UTF-8/LC_CTYPE
    COMMENT "Page de manuel de ${cible}" VERBATIM)
  add_custom_target(manuel_${cible} DEPENDS ${page})
  add_dependencies(quillon_paquet manuel_${cible})
  install(FILES ${page} DESTINATION share/man/man1)
endfunction()

quillon_programme_paquet(tarivue DESTINATION lib/quillon
  RESUME "contrôleur des bornes de prix GEMPSY, SCANTECH et Windows CE")
quillon_programme_paquet(tarivued DESTINATION lib/quillon
  RESUME "contrôleur des bornes de prix en service, sans fenêtre")
quillon_programme_paquet(sepafil DESTINATION bin
  RESUME "convertit un fichier de paiements en fichier SEPA ISO 20022")
quillon_programme_paquet(tarivue-simulateur DESTINATION bin
  RESUME "simule une borne de prix face au contrôleur")
quillon_programme_paquet(tarivue-articles DESTINATION bin
  RESUME "crée, importe, exporte et affiche la base des articles")

install(FILES ${genere}/bin/tarivue ${genere}/bin/tarivued DESTINATION bin)
install(FILES ${genere}/lib/QUILLON.INI DESTINATION lib/quillon)
install(FILES ${QUILLON_PAQUET_DIR}/QUILLON.INI DESTINATION /etc/quillon)
install(FILES ${QUILLON_PAQUET_DIR}/tarivue@.service ${QUILLON_PAQUET_DIR}/tarivue@.socket DESTINATION /lib/systemd/system)
install(FILES ${QUILLON_PAQUET_DIR}/30-quillon.conf DESTINATION lib/sysctl.d)
install(FILES ${QUILLON_PAQUET_DIR}/PREFERENCES.INI DESTINATION share/quillon)

# The documentation folder: the reference pages, the machine-readable
# copyright and the changelog (a native package's changelog.gz).
configure_file(${QUILLON_PAQUET_DIR}/changelog.in ${genere}/changelog @ONLY)
add_custom_command(OUTPUT ${genere}/changelog.gz
  COMMAND gzip -9 --no-name --force --keep ${genere}/changelog
  DEPENDS ${genere}/changelog VERBATIM)
add_custom_target(paquet_changelog DEPENDS ${genere}/changelog.gz)
add_dependencies(quillon_paquet paquet_changelog)
# The pages keep the repository's layout (README.md and CONTRIBUTING.md
# beside docs/), so that every link between them, and to their pictures and
# examples, holds in the installed copy.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CONTRIBUTING.md ${QUILLON_PAQUET_DIR}/copyright
              ${genere}/changelog.gz DESTINATION share/doc/quillon)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION share/doc/quillon/docs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QUILLON_MAINTENEUR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Contrôleur de bornes de prix Tarivue et générateur de fichiers SEPA Sepafil")
set(CPACK_PACKAGE_DESCRIPTION "Tarivue répond aux bornes de prix GEMPSY, SCANTECH et Windows CE d'un magasin ;\nil tourne comme service systemd (tarivue@DOSSIER). Sepafil convertit un fichier\nde paiements en fichier SEPA ISO 20022.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser for the postinst, procps for the unit's reload (/bin/kill); the
# offscreen window system comes with libqt6gui6, which the shared-library
# dependencies name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, procps")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${QUILLON_PAQUET_DIR}/conffiles ${QUILLON_PAQUET_DIR}/postinst
  ${QUILLON_PAQUET_DIR}/prerm ${QUILLON_PAQUET_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
