# The Debian package, built by CPack from the install rules (scripts/package). Library
# dependencies come from the binaries through dpkg-shlibdeps; Depends below names only what the
# programs load at run time without linking to it.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "strizh")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(STRIZH_PACKAGE_MAINTAINER "Разработчики СТРИЖ <strizh@example.org>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${STRIZH_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${STRIZH_PACKAGE_MAINTAINER}")

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The toolkit's Russian dialogs (qtbase_ru.qm) and the window's font are read at run time. The
# xcb platform plugin the toolkit opens lives in libqt6gui6, which the binaries link.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core")
# bash loads the completion of strizh-cli only through bash-completion's loader.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "программатор 8-разрядных микроконтроллеров
СТРИЖ записывает, читает, проверяет и стирает Flash, EEPROM и массив
пользователя, изменяет конфигурационные байты и биты защиты, читает
сигнатуру микросхем ЛМ101, ATmega16, ATmega8535, ATmega128, ЛМ102 (AVR)
и ЛМ201, ЛМ202 (8051) через USB-адаптер внутрисхемного программирования
03EB:2050.
.
Пакет содержит окно программы (strizh), программатор командной строки
для сценариев и серийного производства (strizh-cli) и учебное окно на
имитаторе адаптера (strizh-demo), которому оборудование не нужно.
Правило udev открывает адаптер пользователю, работающему за компьютером.")

set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_CURRENT_LIST_DIR}/postinst;${CMAKE_CURRENT_LIST_DIR}/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
