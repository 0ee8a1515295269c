# The address and undefined-behaviour sanitizers, as the asan build and the fuzz targets use
# them: a finding ends the run at once, with whole stacks.
set(BWLOGSUM_SANITIZER_FLAGS
  -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
