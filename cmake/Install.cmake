# What `cmake --install <build> --prefix <dir>` lays out, so that every
# deliverable runs from the install tree:
#   bin/lanscout, bin/tallyset       links to the programs, which read their
#                                    settings from config/ beside their own
#                                    file: lib/lanscout/, lib/tallyset/
#   bin/netsdk_device_run            the simulated device to try Tallyset on
#   bin/commdev_run                  the simulated device to try Devlink on
#   bin/mkrec                        writes a record file to try Vidplay on
#   lib/libvidplay.so, libdevlink.so, liblanscout.so, libnetsdk.so,
#   lib/libsuite_winmsg.so           (the window-message layer)
#   lib/pkgconfig/vidplay.pc, devlink.pc, lanscout.pc, suite_winmsg.pc
#                                    (relative to their own folder)
#   include/vidplay, include/devlink, include/lanscout, include/suite_winmsg
# The libraries' own rules are in cmake/Suite.cmake (suite_shared_library)
# and searcher/; Lanscout's program is installed by searcher/app.

# suite_install_link(<program> <folder below lib>): bin/<program> pointing at
# lib/<folder>/<program>.
function(suite_install_link program folder component)
  install(CODE "file(MAKE_DIRECTORY \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin)
    file(CREATE_LINK ../lib/${folder}/${program} \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program} SYMBOLIC)"
    COMPONENT ${component})
endfunction()

# Tallyset: the program beside its settings file, and the network library it
# is linked with, found through $ORIGIN (the program's real folder, also when
# started through the link in bin/).
if(TARGET tallyset)
  set_target_properties(tallyset PROPERTIES INSTALL_RPATH "\$ORIGIN/..")
  install(TARGETS tallyset RUNTIME DESTINATION lib/tallyset COMPONENT tallyset)
  install(FILES ${CMAKE_SOURCE_DIR}/channeltool/config/Tallyset.ini DESTINATION lib/tallyset/config
          COMPONENT tallyset)
  install(TARGETS netsdk LIBRARY DESTINATION lib COMPONENT tallyset)
  suite_install_link(tallyset tallyset tallyset)
endif()

# The simulated devices a user tries the programs and libraries against.
foreach(device netsdk_device_run commdev_run)
  if(TARGET ${device})
    install(TARGETS ${device} RUNTIME DESTINATION bin COMPONENT devices)
  endif()
endforeach()

# The record file writer, to make a first recording that Vidplay plays.
if(TARGET mkrec_run)
  install(TARGETS mkrec_run RUNTIME DESTINATION bin COMPONENT tools)
endif()
