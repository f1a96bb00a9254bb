vistrel_fuzz_target(jbig2 LIBS vistrel_codec)
