vistrel_fuzz_target(cmap LIBS vistrel_font)
