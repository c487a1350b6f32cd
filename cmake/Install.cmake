# Where `cmake --install` puts things (GNU layout: bin, share/applications, share/man, ...),
# and how the documents Debian wants compressed are compressed.
include(GNUInstallDirs)

# tally_gzip(IN OUT): OUT is IN compressed the way Debian wants (best, without name or time).
function(tally_gzip in out)
  add_custom_command(OUTPUT ${out}
      COMMAND gzip -9 -n -c ${in} > ${out}
      DEPENDS ${in}
      VERBATIM)
endfunction()
