# Installs the build into a fresh prefix, as `cmake --install` would for a user, and checks that
# a desktop finds Velnora there: the binary, its launcher, its icon and its metainfo in their
# XDG places, each passing the freedesktop validators.
# The artwork (the mark and the tray images) must also render at tray size.
# Run with -DBUILD_DIR=<build folder> -DPREFIX=<scratch prefix> -DARTWORK=<folder of the SVGs>.
file(REMOVE_RECURSE "${PREFIX}" "${PREFIX}-artwork")
file(MAKE_DIRECTORY "${PREFIX}-artwork")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (is velnora built?): ${output}")
endif()

set(binary "${PREFIX}/bin/velnora")
set(launcher "${PREFIX}/share/applications/com.kestu.velnora.desktop")
set(metainfo "${PREFIX}/share/metainfo/com.kestu.velnora.metainfo.xml")
set(icon "${PREFIX}/share/icons/hicolor/scalable/apps/com.kestu.velnora.svg")
foreach(path IN ITEMS "${binary}" "${launcher}" "${metainfo}" "${icon}")
    if(NOT EXISTS "${path}")
        message(SEND_ERROR "not installed: ${path}")
    endif()
endforeach()
execute_process(COMMAND "${binary}" --version RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "^velnora ")
    message(SEND_ERROR "the installed binary does not run: ${output}")
endif()

# The launcher starts the installed binary by name and shows the installed icon.
file(STRINGS "${launcher}" exec REGEX "^Exec=")
file(STRINGS "${launcher}" iconName REGEX "^Icon=")
if(NOT exec STREQUAL "Exec=velnora" OR NOT iconName STREQUAL "Icon=com.kestu.velnora")
    message(SEND_ERROR "the launcher names ${exec} and ${iconName}")
endif()

# Any remark of the validators fails the check; appstreamcli's pedantic notes do not show by default.
foreach(check IN ITEMS "desktop-file-validate;${launcher}" "appstreamcli;validate;--no-net;${metainfo}"
                       "appstreamcli;validate-tree;--no-net;${PREFIX}")
    list(GET check 0 program)
    find_program(found_${program} ${program})
    if(NOT found_${program})
        message(FATAL_ERROR "${program} is not installed (scripts/packages/desktop.list)")
    endif()
    execute_process(COMMAND ${check} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "✔ Validation was successful[^\n]*" "" remarks "${output}")
    string(STRIP "${remarks}" remarks)
    if(NOT result EQUAL 0 OR NOT remarks STREQUAL "")
        list(JOIN check " " command)
        message(SEND_ERROR "${command} (exit ${result}):\n${output}")
    endif()
endforeach()

find_program(rsvg rsvg-convert)
if(NOT rsvg)
    message(FATAL_ERROR "rsvg-convert is not installed (scripts/packages/desktop.list)")
endif()
file(GLOB pictures "${ARTWORK}/*.svg")
if(NOT pictures)
    message(SEND_ERROR "no artwork in ${ARTWORK}")
endif()
foreach(picture IN LISTS pictures)
    get_filename_component(name "${picture}" NAME)
    foreach(size IN ITEMS 16 32)
        execute_process(COMMAND "${rsvg}" -w ${size} -h ${size} "${picture}" -o "${PREFIX}-artwork/${name}-${size}.png"
                        RESULT_VARIABLE result ERROR_VARIABLE output)
        if(NOT result EQUAL 0 OR NOT output STREQUAL "")
            message(SEND_ERROR "${picture} does not render at ${size} px: ${output}")
        endif()
    endforeach()
endforeach()
