# The Debian package: cmake --build <build> --target package makes
# parcelwright_<version>_<arch>.deb from the install rules, installed under /usr.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parcelwright)
set(CPACK_PACKAGE_VENDOR "${PW_COMPANY_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${PW_COMPANY_NAME} <support@meridux.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PW_WEB_SITE}/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cut a large CSV file into smaller files of N rows each")
# The long description; CPack indents it and marks the blank line as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Parcelwright cuts one large CSV file, or the first sheet of an Excel workbook,
into smaller files (packages) that each hold a fixed number of rows, with the
header row repeated if wanted, in ANSI code pages, UTF-8 or UTF-16. It never
overwrites a file.

The package holds the desktop program and parcelwright-split, the same
splitting engine for scripts and pipelines. Workbooks (.xls, .xlsx) need
LibreOffice Calc.")

# Libraries the programs link are found by dpkg-shlibdeps (dpkg-dev). Qt's SVG plugins are loaded
# at run time rather than linked, so they are named here: without them the icons stay blank. The
# (de)compression libraries of .gz and .zst inputs and packages are named too, as the engine's own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libisal2, zlib1g, libzstd1")
if(PW_PARTS STREQUAL "all")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, libqt6svg6")
endif()
# Workbooks are converted by LibreOffice Calc; links and the licence open through xdg-open; Qt's
# translations put the file and folder choosers in the desktop's language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "libreoffice-calc-nogui | libreoffice-calc, xdg-utils, qt6-translations-l10n")

set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/resources/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
