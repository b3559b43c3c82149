pkg_check_modules(REMOTEDESKTOPDEPS REQUIRED IMPORTED_TARGET xkbcommon)

# Typing through the desktop's RemoteDesktop portal (GNOME, KDE Plasma on Wayland): keysyms for
# what the layout has keys for, a clipboard paste for the rest.
add_library(velnora_desktop_remotedesktop STATIC
    ${CMAKE_CURRENT_LIST_DIR}/RemoteDesktopPortal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RemoteDesktopTextSink.cpp
)
target_link_libraries(velnora_desktop_remotedesktop PUBLIC velnora_desktop Qt6::Core Qt6::DBus
    PRIVATE PkgConfig::REMOTEDESKTOPDEPS)
