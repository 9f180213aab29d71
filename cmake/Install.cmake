# What `cmake --install` and the Debian package put where.
include(GNUInstallDirs)

install(TARGETS ledgemeter RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compilers' version notes (.comment) are of no use in an installed binary; Debian's
# own packaging strips them, CPack's strip keeps them.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/ledgemeter\"
    COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/applications ${CMAKE_SOURCE_DIR}/data/icons
                  ${CMAKE_SOURCE_DIR}/data/metainfo
        DESTINATION ${CMAKE_INSTALL_DATADIR})

# The manual pages, compressed as Debian policy wants them: English, and German beside it
# (man shows it where LANG or LANGUAGE asks for German).
find_program(LM_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/ledgemeter.1.gz
  COMMAND ${LM_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/data/man/ledgemeter.1 > ${CMAKE_BINARY_DIR}/ledgemeter.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/data/man/ledgemeter.1 VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man-de/ledgemeter.1.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man-de
  COMMAND ${LM_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/data/man/de/ledgemeter.1 > ${CMAKE_BINARY_DIR}/man-de/ledgemeter.1.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/data/man/de/ledgemeter.1 VERBATIM)
add_custom_target(manpage ALL
  DEPENDS ${CMAKE_BINARY_DIR}/ledgemeter.1.gz ${CMAKE_BINARY_DIR}/man-de/ledgemeter.1.gz)
install(FILES ${CMAKE_BINARY_DIR}/ledgemeter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/man-de/ledgemeter.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/de/man1)

# The software centre's screenshot is the program's own rendering of the HUD. Sanitizer and
# fuzzing builds are for tests, not for installing, and skip it.
if(NOT LEDGEMETER_SANITIZE AND NOT LEDGEMETER_FUZZ)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/screenshot.png
    COMMAND ledgemeter --snapshot ${CMAKE_BINARY_DIR}/screenshot.png > /dev/null
    DEPENDS ledgemeter VERBATIM)
  add_custom_target(screenshot ALL DEPENDS ${CMAKE_BINARY_DIR}/screenshot.png)
  install(FILES ${CMAKE_BINARY_DIR}/screenshot.png DESTINATION ${CMAKE_INSTALL_DATADIR}/ledgemeter)
endif()

# lintian reads German words of the binary's texts as misspelt English.
install(FILES ${CMAKE_SOURCE_DIR}/data/lintian/ledgemeter
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides)

# Debian wants the copyright and a changelog beside every package.
set(LM_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/ledgemeter)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${LM_GZIP} -9n -c ${CMAKE_SOURCE_DIR}/data/doc/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/data/doc/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/data/doc/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${LM_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ledgemeter)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Ledge Meter developers <developers@ledgemeter.org>")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "live processor, graphics, memory and network load at the top of the screen")
# CPack puts the summary first and indents these lines under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"Shows four live system values in a black panel that opens when the pointer
rests on the top centre of the screen, with a tray icon, a hot key and an
optional live text beside the icon; nothing is read while nothing is visible.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# GTK is loaded only when the first dialog opens, so the binary may not name it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-inter, libgtk-3-0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
