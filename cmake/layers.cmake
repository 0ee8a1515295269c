# The layers of src/ and the layers each builds on. Each folder is one library that links the
# layers it builds on; a file includes headers of its own layer and of the layers below it,
# those it builds on and theirs in turn, and tests/layers_test.cpp fails on any other include.
# A layer is written after those it builds on. This is the one place the layers are written; the
# main build, the fuzz build and the layers test read it.
#   base        failures and their numbers, program locations, Status, the text rules
#   console     the 80x25 screen model and its rules, the terminal and transcript views, keys
#   platform    the host's interfaces, which the layers above see and the tests fake
#   channels    the log reader, the report channel and its devices, the archive, the error report
#   summariser  the steps of a run, the call table, the phrase search, the usage
#   posix       the host of this machine: the only system calls, seen by main alone
#   app         main, which makes the host and runs the program on it
set(BWLOGSUM_LAYERS "")
macro(bwlogsum_layer name)
  list(APPEND BWLOGSUM_LAYERS ${name})
  set(BWLOGSUM_BUILDS_ON_${name} ${ARGN})
endmacro()

bwlogsum_layer(base)
bwlogsum_layer(console base)
bwlogsum_layer(platform console)
bwlogsum_layer(channels platform)
bwlogsum_layer(summariser channels)
bwlogsum_layer(posix platform)
bwlogsum_layer(app summariser posix)
