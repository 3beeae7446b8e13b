# What `cmake --install BUILD --prefix P` puts under P, and nothing outside it:
#   bin/zorvane                                    the desktop program
#   lib/zorvane/zorvane-driver                     the headless driver (a tool, not a command
#                                                  for the PATH)
#   share/applications/cn.pellora.zorvane.desktop  the launcher (Exec names P/bin/zorvane)
#   share/icons/hicolor/<size>/apps/cn.pellora.zorvane.png
# The installed program reads nothing from the build or source tree: the page, sounds and price
# list are compiled in.
install(TARGETS zorvane RUNTIME DESTINATION bin)
install(TARGETS zorvane-driver RUNTIME DESTINATION lib/zorvane)

foreach(size 32x32 128x128)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/${size}.png
          DESTINATION share/icons/hicolor/${size}/apps RENAME ${ZORVANE_PRODUCT_IDENTIFIER}.png)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/128x128@2x.png
        DESTINATION share/icons/hicolor/256x256/apps RENAME ${ZORVANE_PRODUCT_IDENTIFIER}.png)

# The launcher names the program by its installed path, known only when the install runs.
install(CODE "
  set(ZORVANE_LAUNCHER_TEMPLATE \"${CMAKE_SOURCE_DIR}/resources/linux/${ZORVANE_PRODUCT_IDENTIFIER}.desktop.in\")
  set(ZORVANE_LAUNCHER_NAME ${ZORVANE_PRODUCT_IDENTIFIER}.desktop)
  include(\"${CMAKE_SOURCE_DIR}/cmake/write_launcher.cmake\")
")
