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
    # the template is only read; postinst gives the copy its mode (0664)
    file(CHMOD "${_root}/opt/orvex/lm/share/setting.conf"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
  # lmctl on PATH, with its manual page (compressed, as Debian wants) and
  # bash completion: a local install puts them under /usr/local, a package
  # under /usr.
  file(REMOVE "${_root}/usr/local/bin/lmctl")
  if(EXISTS "${_root}/opt/orvex/lm/bin/lmctl" AND NOT EXISTS "${_root}/usr/bin/lmctl")
    file(MAKE_DIRECTORY "${_root}/usr/bin")
    file(CREATE_LINK /opt/orvex/lm/bin/lmctl "${_root}/usr/bin/lmctl" SYMBOLIC)
  endif()
  # every manual page (lmctl's, the daemon's and the desktop programs')
  file(GLOB _pages "${_root}/usr/local/share/man/man[1-8]/*.[1-8]")
  foreach(_page ${_pages})
    get_filename_component(_section_dir "${_page}" DIRECTORY)
    get_filename_component(_section "${_section_dir}" NAME)
    get_filename_component(_name "${_page}" NAME)
    file(MAKE_DIRECTORY "${_root}/usr/share/man/${_section}")
    execute_process(COMMAND gzip -9n -c "${_page}"
                    OUTPUT_FILE "${_root}/usr/share/man/${_section}/${_name}.gz")
    file(REMOVE "${_page}")
  endforeach()
  # the icons and the AppStream data
  foreach(_dir icons metainfo)
    if(EXISTS "${_root}/usr/local/share/${_dir}")
      file(MAKE_DIRECTORY "${_root}/usr/share")
      file(RENAME "${_root}/usr/local/share/${_dir}" "${_root}/usr/share/${_dir}")
    endif()
  endforeach()
  # Debian's own files: the copyright, the changelog (of a native package)
  # and the overrides of lintian's checks the design cannot meet
  set(_doc "${_root}/usr/share/doc/lumetra")
  file(MAKE_DIRECTORY "${_doc}" "${_root}/usr/share/lintian/overrides")
  file(COPY_FILE "${CPACK_LM_SOURCE_DIR}/dist/debian/copyright" "${_doc}/copyright")
  execute_process(COMMAND gzip -9n -c "${CPACK_LM_SOURCE_DIR}/dist/debian/changelog"
                  OUTPUT_FILE "${_doc}/changelog.gz")
  file(COPY_FILE "${CPACK_LM_SOURCE_DIR}/dist/debian/lintian-overrides"
       "${_root}/usr/share/lintian/overrides/lumetra")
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
