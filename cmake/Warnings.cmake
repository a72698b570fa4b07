# Warnings are errors with GCC, the compiler the program and its tests are
# built with (./run and ./test share one build tree). Third-party headers come
# through imported targets, whose include folders are system folders, so their
# warnings stay out. Another compiler (clang for the fuzz tree) keeps them as
# warnings unless asked.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(_orlimba_werror_default ON)
else()
    set(_orlimba_werror_default OFF)
endif()
option(ORLIMBA_WERROR "Treat compiler warnings in our code as errors" ${_orlimba_werror_default})

# The sanitizer tree (build-asan/, made by ./test): everything of ours is built
# with GCC's AddressSanitizer and UndefinedBehaviorSanitizer, and every program
# of the tree stops at the first report (cmake/SanitizerOptions.cpp).
option(ORLIMBA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer (GCC)" OFF)
if(ORLIMBA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# orlimba_target_defaults(target): warnings and options every target of ours shares.
function(orlimba_target_defaults target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    if(ORLIMBA_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
        # GCC 12 at -O3 takes "text" + std::to_string(n) for overlapping
        # copies inside std::string (GCC bug 105329): shown, but not fatal.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-error=restrict)
        endif()
    endif()
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    get_target_property(type ${target} TYPE)
    if(ORLIMBA_SANITIZE AND type STREQUAL "EXECUTABLE")
        target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerOptions.cpp)
    endif()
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
