# How the POSIX build links what it ships.
#
# The library has a C interface; the C++ runtime it is written with is linked in and kept private (no libstdc++
# symbol is exported), so a caller's process does not load and relocate libstdc++ at start-up. libgcc is
# linked in as well: no exception leaves the library, so it needs no unwinder shared with its caller, and a
# process that prints does not load libgcc_s. SpoolPeek is linked the same way, so that a status query starts
# with libtavutils and libc alone: the C++ runtime, its unwinder and libm are neither loaded nor relocated in
# every run. The sanitizer build keeps the shared runtime, whose operator new and delete the sanitizers
# replace.
if(NOT TAVUTILS_SANITIZE)
  target_link_options(tavutils PRIVATE -static-libstdc++ -static-libgcc LINKER:--exclude-libs,ALL)
  target_link_options(SpoolPeek PRIVATE -static-libstdc++ -static-libgcc)
  target_link_options(SpoolPeek_installed PRIVATE -static-libstdc++ -static-libgcc)
endif()
