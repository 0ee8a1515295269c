# The layers of src/, lowest first: each folder is one library that links only the layers
# below it, and tests/layers_test.cpp fails when a file includes a header of a layer above its
# own. This list is the one place the order is written; the main build and the fuzz build both
# read it.
#   base        failures and their numbers, program locations, Status, the text rules
#   console     the 80x25 screen model and its rules, the terminal and transcript views, keys
#   platform    the host's interfaces
#   posix       their implementations on this machine (the only system calls)
#   channels    the log reader, the report channel and its devices, the archive, the error report
#   summariser  the steps of a run, the call table, the phrase search, the usage
#   app         main
set(BWLOGSUM_LAYERS base console platform posix channels summariser app)
