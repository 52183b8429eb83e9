# A library or header that the configuration asked for and that is not
# installed stops it, at configure time: each check records what is missing
# with demos_missing, and demos_stop_if_missing, at the end, names all of it
# in one error, so that one round of installing mends everything.

# demos_missing(text...): records one missing piece, with the packages that
# bring it and the option that leaves out what needs it. The texts given
# are joined, and must hold no semicolon, which would split them.
function(demos_missing)
    string(CONCAT text ${ARGN})
    set_property(GLOBAL APPEND PROPERTY DEMOS_MISSING "${text}")
endfunction()

function(demos_stop_if_missing)
    get_property(missing GLOBAL PROPERTY DEMOS_MISSING)
    if(missing)
        list(JOIN missing "\n" text)
        message(FATAL_ERROR "This configuration cannot be built here:\n${text}")
    endif()
endfunction()
