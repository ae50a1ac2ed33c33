# The build tree's programs find their resources as installed ones do, from their own folder, so no
# program is given the source tree's path: one copy of resources/ in <build>/resources (without a
# developer's identity.json, like an installation) and, beside every program, a link "resources"
# to it.

function(brisola_place_resources)
    set(copy "${CMAKE_BINARY_DIR}/resources")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE "${BRISOLA_SOURCE_RESOURCES_DIR}"
        "${BRISOLA_SOURCE_RESOURCES_DIR}/*")
    list(REMOVE_ITEM files identity.json)
    set(outputs)
    foreach(file IN LISTS files)
        add_custom_command(OUTPUT "${copy}/${file}"
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "${BRISOLA_SOURCE_RESOURCES_DIR}/${file}" "${copy}/${file}"
            DEPENDS "${BRISOLA_SOURCE_RESOURCES_DIR}/${file}" VERBATIM)
        list(APPEND outputs "${copy}/${file}")
    endforeach()

    brisola_executables_under("${PROJECT_SOURCE_DIR}" programs)
    set(links)
    foreach(target IN LISTS programs)
        brisola_program_dir(${target} dir)
        set(link "${dir}/resources")
        if(NOT dir STREQUAL CMAKE_BINARY_DIR AND NOT link IN_LIST links)
            list(APPEND links "${link}")
            add_custom_command(OUTPUT "${link}"
                COMMAND ${CMAKE_COMMAND} -E create_symlink "${copy}" "${link}" VERBATIM)
        endif()
    endforeach()

    add_custom_target(brisola_resources ALL DEPENDS ${outputs} ${links})
    foreach(target IN LISTS programs)
        add_dependencies(${target} brisola_resources)
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL brisola_place_resources)
