# Run by cpack once it has installed each component into its staging folder
# and before it makes the packages (CPACK_PRE_BUILD_SCRIPTS): what only a
# Debian package carries goes into the package's tree here, so that a plain
# `cmake --install` never installs it: the Debian changelog in the doc folder
# and the package's lintian override. CPack then counts them in md5sums and
# Installed-Size like every other file.
#   CPACK_SGA_DEBIAN_PACKAGES  component:package pairs
#   CPACK_SGA_DEBIAN_DIR       the build's debian/ folder (changelog.Debian.gz, overrides/)
#   CPACK_SGA_DATADIR          the data folder under the prefix (share)
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(folder_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(pair IN LISTS CPACK_SGA_DEBIAN_PACKAGES)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  set(share ${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_SGA_DATADIR})
  foreach(folder doc doc/${package} lintian lintian/overrides)
    file(MAKE_DIRECTORY ${share}/${folder})
    file(CHMOD ${share}/${folder} PERMISSIONS ${folder_mode})
  endforeach()
  file(COPY ${CPACK_SGA_DEBIAN_DIR}/changelog.Debian.gz DESTINATION ${share}/doc/${package} FILE_PERMISSIONS ${file_mode})
  file(COPY ${CPACK_SGA_DEBIAN_DIR}/overrides/${package} DESTINATION ${share}/lintian/overrides FILE_PERMISSIONS ${file_mode})
endforeach()
