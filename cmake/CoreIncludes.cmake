# Two include folders for the program's core, made at configure time in the build folder.
#
# LM_CORE_VIEW: the source tree as the core may see it: the logic folders and the platform
# interfaces (platform/*.h), but not platform/linux. Links, so edits show at once.
#
# LM_FORBIDDEN_HEADERS: a header of the same name for each toolkit and kernel interface header
# the Linux layer uses, each stopping the compile. It stands before the system folders, so an
# include of one of them from the core finds it first. GLib, cairo, pango and GTK need no entry:
# their folders are not on the core's include path at all. Headers the C++ library includes
# itself (unistd.h, pthread.h, ...) cannot be shadowed and are not.

set(LM_CORE_VIEW ${CMAKE_BINARY_DIR}/core-view)
file(REMOVE_RECURSE ${LM_CORE_VIEW})
file(MAKE_DIRECTORY ${LM_CORE_VIEW}/platform)
foreach(dir app sampling hud panel)
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${LM_CORE_VIEW}/${dir} SYMBOLIC)
endforeach()
file(GLOB lm_interfaces CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/platform/*.h)
foreach(header ${lm_interfaces})
  get_filename_component(name ${header} NAME)
  file(CREATE_LINK ${header} ${LM_CORE_VIEW}/platform/${name} SYMBOLIC)
endforeach()

set(LM_FORBIDDEN_HEADERS ${CMAKE_BINARY_DIR}/forbidden-headers)
file(REMOVE_RECURSE ${LM_FORBIDDEN_HEADERS})
set(lm_forbidden
  dlfcn.h fcntl.h poll.h ifaddrs.h net/if.h
  sys/socket.h sys/stat.h sys/prctl.h sys/resource.h sys/mman.h sys/ioctl.h
  sys/timerfd.h sys/eventfd.h
  linux/netlink.h linux/rtnetlink.h linux/if_link.h linux/if.h linux/if_arp.h)
# Every X and Wayland client header on this machine.
file(GLOB_RECURSE lm_display_headers RELATIVE /usr/include
  /usr/include/xcb/*.h /usr/include/X11/*.h /usr/include/wayland-*.h)
list(APPEND lm_forbidden ${lm_display_headers})
foreach(header ${lm_forbidden})
  file(WRITE ${LM_FORBIDDEN_HEADERS}/${header}
    "#error \"${header}: the logic folders speak only to the interfaces in platform/\"\n")
endforeach()
