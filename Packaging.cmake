# A Debian package of what `cmake --install` puts under the prefix:
#
#     cmake --build build --target package     # build/ardentry_1.0_amd64.deb
#
# Its dependencies are the libraries the program and the tool link, as
# dpkg-shlibdeps finds them, and what Qt loads at run time and no linker
# sees: the SQL drivers of both kinds of books and the window system's
# platform plugins.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ardentry)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Ardentry")
set(CPACK_PACKAGE_CONTACT "Ardentry <author@ardentry.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bookkeeping for a small business")
set(CPACK_PACKAGE_DESCRIPTION
  "Ardentry keeps the books of a small business: sales and other income, purchases, expenses by expense type, and \
the money moving in and out of the business's accounts. Its Summary page shows a period's totals, the profit, \
every account's balance and the expenses per type. The books live in SQLite, or on a PostgreSQL server for \
several desks; ardentry-db makes, checks, copies and backs them up.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.ardentry.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, libqt6sql6-psql, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, fonts-liberation2, fonts-wine")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-client")
include(CPack)
