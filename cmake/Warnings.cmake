# orlimba_target_defaults(target): warnings and options every target of ours shares.
function(orlimba_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Sanitizer flags for the fuzz build (clang).
set(ORLIMBA_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
if(ORLIMBA_FUZZ)
    add_compile_options(${ORLIMBA_FUZZ_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()

# orlimba_library(name sources... LIBS libs...): a static library of ours; an
# interface library while the folder has no sources yet.
function(orlimba_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(ARG_SOURCES)
        add_library(${name} STATIC ${ARG_SOURCES})
        orlimba_target_defaults(${name})
        target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    endif()
endfunction()
