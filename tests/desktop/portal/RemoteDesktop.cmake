pkg_check_modules(REMOTEDESKTOPTESTDEPS REQUIRED IMPORTED_TARGET xcb)
find_package(Qt6 6.4 REQUIRED COMPONENTS Gui DBus)

# The desktop's side of the RemoteDesktop portal, and the application that pastes.
add_executable(remotedesktop_test_portal ${CMAKE_CURRENT_LIST_DIR}/RemoteDesktopTestPortal.cpp)
target_link_libraries(remotedesktop_test_portal PRIVATE Qt6::Gui Qt6::DBus PkgConfig::REMOTEDESKTOPTESTDEPS)

# An application with a clipboard on an Xvfb of its own, so its own main.
add_executable(remotedesktop_tests
    ${CMAKE_CURRENT_LIST_DIR}/RemoteDesktopTestMain.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RemoteDesktopPortalFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RemoteDesktopTextSinkTest.cpp)
target_link_libraries(remotedesktop_tests PRIVATE velnora_desktop_remotedesktop velnora_desktop_x11 velnora_testsupport
    Qt6::Gui Qt6::DBus)
target_compile_definitions(remotedesktop_tests PRIVATE
    VELNORA_REMOTEDESKTOP_TEST_PORTAL="$<TARGET_FILE:remotedesktop_test_portal>")
add_dependencies(remotedesktop_tests remotedesktop_test_portal)
gtest_discover_tests(remotedesktop_tests PROPERTIES LABELS portal DISCOVERY_TIMEOUT 60)
