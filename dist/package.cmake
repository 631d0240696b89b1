# The Debian package (CPack DEB):  cpack -G DEB  in the build folder, or
# scripts/package. The installed tree is the one `cmake --install` makes,
# rearranged for a package by package-layout.cmake: the unit in the system
# unit folder, lmctl on PATH, the settings file as a template that postinst
# copies once. Maintainer scripts: dist/debian/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumetra)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# A project address with a valid mail host; nobody's own mailbox.
set(CPACK_PACKAGE_CONTACT "Lumetra developers <lumetra-dev@lists.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "network location manager for laptops")
# One line per line of the control file's description (lintian wants them
# shorter than 80 characters).
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Lumetra keeps location profiles (office, home, airport) with the adapters,"
  "IPv4 and DNS settings, wireless network and security, browser proxy,"
  "firewall and VPN program of each place, applies them, and switches between"
  "them when a cable is plugged or a known network is in range."
  ""
  "The daemon locd takes over the network adapters: the package installs its"
  "systemd unit but neither enables nor starts it.")
# Every install destination is absolute (/opt/orvex/lm, /etc, /usr):
# install into the staging folder through DESTDIR.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
# Libraries from dpkg-shlibdeps; the tools the daemon runs are the system
# tools of scripts/install-deps; adduser for the group.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/libnetq)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "adduser, net-tools, wireless-tools, dhcpcd-base, wpasupplicant, psmisc, procps, iproute2, nftables, rfkill")
# The diagnostics window's ping and trace route, and its log viewer;
# XWayland for lmback and locpop in a Wayland session, Qt's Wayland support
# for lm (docs/install.md, "Wayland and high-density screens").
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "iputils-ping, traceroute, xdg-utils, xwayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/dist/debian/postinst ${CMAKE_SOURCE_DIR}/dist/debian/prerm
    ${CMAKE_SOURCE_DIR}/dist/debian/postrm ${CMAKE_SOURCE_DIR}/dist/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/dist/package-layout.cmake)
set(CPACK_LM_SOURCE_DIR ${CMAKE_SOURCE_DIR}) # read by package-layout.cmake
include(CPack)
