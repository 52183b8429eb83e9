# Run by `cmake --install` (see CMakeLists.txt): copies one document of the
# sources into the installation with a note where MARKER is (the start of
# the text when MARKER is empty), since its commands are written for the
# top folder of the sources, where build/ and tools/ are.
#   SOURCE, DESTINATION (a folder), MARKER, FORMAT (md or html), BINDIR
function(demos_install_document)
    file(READ "${SOURCE}" text)
    set(md_note "> **This is the installed copy.** Its commands are written for the top folder of the sources. \
From the installation's prefix, run `${BINDIR}/rational-demo` and `${BINDIR}/friend-demo` where they say \
`build/PRESET/bin/...`, and `${BINDIR}/annotate-run` where they say `tools/annotate-run` (installed on Linux only, where \
it runs with gdb and follows Debug builds, `-O0 -g`: not the programs of a Release installation). \
The commands that configure, build or test need the sources.\n\n")
    if(FORMAT STREQUAL "html")
        string(REGEX REPLACE "^> " "" html_note "${md_note}")
        string(REGEX REPLACE "\\*\\*([^*]+)\\*\\*" "<strong>\\1</strong>" html_note "${html_note}")
        string(REGEX REPLACE "`([^`]+)`" "<code>\\1</code>" html_note "${html_note}")
        string(STRIP "${html_note}" html_note)
        set(note "<aside class=\"installed\" role=\"note\"><p>${html_note}</p></aside>")
    else()
        set(note "${md_note}")
    endif()
    if(MARKER STREQUAL "")
        set(text "${note}${text}")
    else()
        string(FIND "${text}" "${MARKER}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${SOURCE} has no ${MARKER} for the installed copy's note")
        endif()
        string(REPLACE "${MARKER}" "${note}" text "${text}")
    endif()
    get_filename_component(name "${SOURCE}" NAME)
    set(target "$ENV{DESTDIR}${DESTINATION}/${name}")
    message(STATUS "Installing: ${target}")
    file(WRITE "${target}" "${text}")
endfunction()
demos_install_document()
