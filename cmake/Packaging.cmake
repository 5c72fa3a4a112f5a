# A Debian package of what the install rules install: `cpack -G DEB` in the build
# folder writes quillarium_<version>_<arch>.deb. Library dependencies are found by
# dpkg-shlibdeps; the plug-ins Qt loads at run time are named here, since no
# linker sees them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillarium)
set(CPACK_PACKAGE_VENDOR "The Quillarium developers")
set(CPACK_PACKAGE_CONTACT "The Quillarium developers <developers@quillarium.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Rich-text notes in tabs, folders, pins, archive and trash, a scratchpad, ranked
full-text search, clipboard history, an app lock, import and export of plain
text, Markdown and HTML files, and backups, all in one SQLite database on this
computer. Nothing leaves the computer.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${QUILLARIUM_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The SQLite driver is a plug-in of its own package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# Secrets are kept by a Secret Service provider; Wayland needs Qt's plug-in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | org.freedesktop.secrets, qt6-wayland")

include(CPack)
