# AddressSanitizer (leak detection included) and UndefinedBehaviorSanitizer,
# carried by an INTERFACE target that every target links privately. Any
# report ends the program with a failure, so no finding passes unnoticed.
add_library(demos_sanitizers INTERFACE)
if(DEMOS_SANITIZE)
    set(_demos_sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
    target_compile_options(demos_sanitizers INTERFACE ${_demos_sanitizer_flags} -fno-omit-frame-pointer)
    target_link_options(demos_sanitizers INTERFACE ${_demos_sanitizer_flags})
endif()
