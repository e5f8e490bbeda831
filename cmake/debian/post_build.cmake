# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS); a
# package changed here is unpacked and rebuilt from its own contents:
# - the library's package gets the ldconfig trigger in place of the postinst
#   and postrm that CPack writes for a library in /usr/lib (with no postrm,
#   dpkg -r leaves nothing behind);
# - each -dbgsym package (.ddeb) gets md5sums that name its files relative to
#   the root (CPack writes the paths of its staging folder), its debug files
#   mode 0644, and its doc folder as a link to the doc folder of the package
#   it belongs to and depends on, as Debian's own debug packages have it: the
#   copyright and changelog are that package's.
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

function(sga_unpack package tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
endfunction()

function(sga_repack package tree)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${package}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/rebuild-${name})
  if(name MATCHES "^libsga[0-9]+_.*\\.deb$")
    sga_unpack(${package} ${tree})
    file(REMOVE ${tree}/DEBIAN/postinst ${tree}/DEBIAN/postrm)
    sga_repack(${package} ${tree})
  elseif(name MATCHES "^(.+)-dbgsym_.*\\.ddeb$")
    set(owner ${CMAKE_MATCH_1})
    sga_unpack(${package} ${tree})
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/usr/*)
    list(SORT files)
    set(sums "")
    foreach(file IN LISTS files)
      file(CHMOD ${tree}/${file} PERMISSIONS ${file_mode})
      file(MD5 ${tree}/${file} sum)
      string(APPEND sums "${sum}  ${file}\n")
    endforeach()
    file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
    file(CHMOD ${tree}/DEBIAN/md5sums PERMISSIONS ${file_mode})
    foreach(folder usr/share usr/share/doc)
      file(MAKE_DIRECTORY ${tree}/${folder})
      file(CHMOD ${tree}/${folder} PERMISSIONS ${folder_mode})
    endforeach()
    file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${owner}-dbgsym SYMBOLIC)
    sga_repack(${package} ${tree})
  endif()
endforeach()
