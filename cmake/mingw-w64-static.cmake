# Read after each project() of a cross-build: link static libraries only, so
# the programs run on a bare Windows without MinGW's DLLs (zlib1.dll and the like).
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
