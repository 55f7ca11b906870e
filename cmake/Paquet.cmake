# The Debian package quillon_<version>_amd64.deb (cmake --build --preset
# default --target package). Layout on the target machine:
#   /usr/bin/sepafil, tarivue-simulateur, tarivue-articles   the programs
#   /usr/bin/tarivue -> ../lib/quillon/tarivue               the controller with its
#                                   window, and the service without any window
#   /usr/bin/tarivued -> ../lib/quillon/tarivued             system, whose own
#   /usr/lib/quillon/QUILLON.INI -> ../../../etc/quillon/QUILLON.INI
#                                   folder holds the suite's QUILLON.INI
#   /etc/quillon/QUILLON.INI        conffile: CHEMIN_SERVEUR=/var/lib/quillon
#   /lib/systemd/system/tarivue@.service   one controller per dossier
#   /var/lib/quillon                suite base folder, owned by the system user
#                                   quillon (created by postinst)
# The links are relative, so that the package's tree also works where it is
# unpacked (its tests run the programs from there).
set(QUILLON_PAQUET_DIR ${PROJECT_SOURCE_DIR}/paquet)
set(liens ${CMAKE_BINARY_DIR}/paquet-liens)
file(MAKE_DIRECTORY ${liens}/bin ${liens}/lib)
file(CREATE_LINK ../lib/quillon/tarivue ${liens}/bin/tarivue SYMBOLIC)
file(CREATE_LINK ../lib/quillon/tarivued ${liens}/bin/tarivued SYMBOLIC)
file(CREATE_LINK ../../../etc/quillon/QUILLON.INI ${liens}/lib/QUILLON.INI SYMBOLIC)

install(TARGETS sepafil tarivue-simulateur tarivue-articles RUNTIME DESTINATION bin)
install(TARGETS tarivue tarivued RUNTIME DESTINATION lib/quillon)
install(FILES ${liens}/bin/tarivue ${liens}/bin/tarivued DESTINATION bin)
install(FILES ${liens}/lib/QUILLON.INI DESTINATION lib/quillon)
install(FILES ${QUILLON_PAQUET_DIR}/QUILLON.INI DESTINATION /etc/quillon)
install(FILES ${QUILLON_PAQUET_DIR}/tarivue@.service DESTINATION /lib/systemd/system)
install(FILES ${PROJECT_SOURCE_DIR}/docs/tarivue.md ${PROJECT_SOURCE_DIR}/docs/outils.md
              ${PROJECT_SOURCE_DIR}/docs/sepafil.md DESTINATION share/doc/quillon)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillon)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillon <quillon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Contrôleur de bornes de prix Tarivue et générateur de fichiers SEPA Sepafil")
set(CPACK_PACKAGE_DESCRIPTION "Tarivue répond aux bornes de prix GEMPSY, SCANTECH et Windows CE d'un magasin ;\nil tourne comme service systemd (tarivue@DOSSIER). Sepafil convertit un fichier\nde paiements en fichier SEPA ISO 20022.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser for the postinst; the offscreen window system comes with libqt6gui6,
# which the shared-library dependencies name.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${QUILLON_PAQUET_DIR}/conffiles ${QUILLON_PAQUET_DIR}/postinst
  ${QUILLON_PAQUET_DIR}/prerm ${QUILLON_PAQUET_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
