# The decoders for the DOS-era ZIP methods (shrink, reduce, implode) as one static library.
add_library(jukebox_legacy_methods STATIC ${CMAKE_CURRENT_LIST_DIR}/legacy_methods.cpp)
jukebox_defaults(jukebox_legacy_methods)
