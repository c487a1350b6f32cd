# shapelib (libshp-dev), a peer that reads and writes dBASE files: the engine's interop and
# sharing tests and the export benchmark check against it. Where it is missing those targets
# are left out with a message; everything else builds and runs.
find_library(TALLY_SHAPELIB_LIBRARY NAMES shp)
find_path(TALLY_SHAPELIB_INCLUDE_DIR NAMES shapefil.h)
if(TALLY_SHAPELIB_LIBRARY AND TALLY_SHAPELIB_INCLUDE_DIR)
  add_library(tally_shapelib INTERFACE)
  target_link_libraries(tally_shapelib INTERFACE ${TALLY_SHAPELIB_LIBRARY})
  target_include_directories(tally_shapelib SYSTEM INTERFACE ${TALLY_SHAPELIB_INCLUDE_DIR})
else()
  message(STATUS "shapelib not found (Debian: libshp-dev): the dBASE interop and sharing tests "
                 "and the shapelib export benchmark are not built")
endif()
