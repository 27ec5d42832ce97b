// Anchor of libhalvx.so: the driver's code comes from the static libraries linked whole.
