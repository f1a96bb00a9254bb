vistrel_fuzz_target(jpx LIBS vistrel_codec)
