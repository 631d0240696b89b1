# Run by CPack after the install into its staging folder, before the
# package is made: the layout a Debian package wants.
foreach(_root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
  # the unit: from the administrator's folder to the packages' one
  if(EXISTS "${_root}/etc/systemd/system/locd.service")
    file(MAKE_DIRECTORY "${_root}/lib/systemd/system")
    file(RENAME "${_root}/etc/systemd/system/locd.service" "${_root}/lib/systemd/system/locd.service")
    file(REMOVE_RECURSE "${_root}/etc/systemd")
  endif()
  # the settings file: a template (postinst copies it once, upgrades keep
  # the user's)
  if(EXISTS "${_root}/opt/orvex/lm/cfg/setting.conf")
    file(MAKE_DIRECTORY "${_root}/opt/orvex/lm/share")
    file(RENAME "${_root}/opt/orvex/lm/cfg/setting.conf" "${_root}/opt/orvex/lm/share/setting.conf")
  endif()
  # lmctl on PATH, with its manual page (compressed, as Debian wants) and
  # bash completion: a local install puts them under /usr/local, a package
  # under /usr.
  file(REMOVE "${_root}/usr/local/bin/lmctl")
  if(EXISTS "${_root}/opt/orvex/lm/bin/lmctl" AND NOT EXISTS "${_root}/usr/bin/lmctl")
    file(MAKE_DIRECTORY "${_root}/usr/bin")
    file(CREATE_LINK /opt/orvex/lm/bin/lmctl "${_root}/usr/bin/lmctl" SYMBOLIC)
  endif()
  if(EXISTS "${_root}/usr/local/share/man/man1/lmctl.1")
    file(MAKE_DIRECTORY "${_root}/usr/share/man/man1")
    execute_process(COMMAND gzip -9n -c "${_root}/usr/local/share/man/man1/lmctl.1"
                    OUTPUT_FILE "${_root}/usr/share/man/man1/lmctl.1.gz")
    file(REMOVE "${_root}/usr/local/share/man/man1/lmctl.1")
  endif()
  if(EXISTS "${_root}/usr/local/share/bash-completion/completions/lmctl")
    file(MAKE_DIRECTORY "${_root}/usr/share/bash-completion/completions")
    file(RENAME "${_root}/usr/local/share/bash-completion/completions/lmctl"
         "${_root}/usr/share/bash-completion/completions/lmctl")
  endif()
  # the prefix folder of the staging install, when nothing is left in it
  file(GLOB_RECURSE _local LIST_DIRECTORIES false "${_root}/usr/local/*")
  if(NOT _local)
    file(REMOVE_RECURSE "${_root}/usr/local")
  endif()
endforeach()
