# The language, warnings and float rules of everything this project compiles.
function(tovak_target_options target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    set_target_properties(${target} PROPERTIES CXX_EXTENSIONS OFF COMPILE_WARNING_AS_ERROR ${TOVAK_WARNINGS_AS_ERRORS})
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        # Fused multiply-adds would make results differ from one processor to the next.
        target_compile_options(${target} PRIVATE -Wall -Wextra -ffp-contract=off)
        if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "86|AMD64")
            target_compile_options(${target} PRIVATE -msse2 -mfpmath=sse)
        endif()
    endif()
endfunction()

# A shared library that exports only what its export macro marks.
function(tovak_library_options target)
    tovak_target_options(${target})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        # Nothing reads errno after arithmetic, so a square root can be one instruction. No result changes.
        target_compile_options(${target} PRIVATE -fno-math-errno)
    endif()
    if(WIN32)
        set_target_properties(${target} PROPERTIES PREFIX "")
    elseif(CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
        # The library calls its own exported functions directly, and may inline them, as a DLL does anyway.
        target_compile_options(${target} PRIVATE -fno-semantic-interposition)
        target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
    endif()
endfunction()
