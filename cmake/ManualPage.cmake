# Run at install time (cmake --install, or cpack): installs the manual page
# SGA_PAGE_IN, compressed with gzip -9n (no name or time stamp inside), into
# PREFIX/SGA_PAGE_DESTINATION, naming the documentation folder of the prefix
# it is installed under: the pages are written with /usr/share/doc/, the
# packages' folder, which becomes PREFIX/SGA_PAGE_DATADIR/doc/. The page is
# made in a folder of this install's own, so that installs from one build
# folder to two prefixes at once do not mix.
#   SGA_PAGE_IN, SGA_PAGE_DESTINATION, SGA_PAGE_DATADIR, SGA_PAGE_GZIP, SGA_PAGE_WORK
file(READ ${SGA_PAGE_IN} page)
string(REGEX REPLACE "/+$" "" prefix "${CMAKE_INSTALL_PREFIX}")
set(docdir "${prefix}/${SGA_PAGE_DATADIR}/doc/")
# In roff a backslash starts an escape and "-" is a hyphen, not the minus
# sign that a path typed from the page needs.
string(REPLACE "\\" "\\e" docdir "${docdir}")
string(REPLACE "-" "\\-" docdir "${docdir}")
string(REPLACE "/usr/share/doc/" "${docdir}" page "${page}")
get_filename_component(name ${SGA_PAGE_IN} NAME)
string(RANDOM LENGTH 12 unique)
set(work ${SGA_PAGE_WORK}/${unique})
file(WRITE ${work}/${name} "${page}")
execute_process(COMMAND ${SGA_PAGE_GZIP} -9n -c ${work}/${name} OUTPUT_FILE ${work}/${name}.gz COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SGA_PAGE_DESTINATION}" TYPE FILE FILES ${work}/${name}.gz)
file(REMOVE_RECURSE ${work})
