# 64-bit Windows, with MinGW. The tests run under Wine, which has to be shown the compiler's runtime DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)

set(runtimeFolders "")
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll} OUTPUT_VARIABLE path)
    cmake_path(GET path PARENT_PATH folder)
    string(APPEND runtimeFolders "${folder}\;")
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR env "WINEPATH=${runtimeFolders}" wine)
