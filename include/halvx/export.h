// Marks what libhalvx.so exports; everything else stays hidden.
#pragma once

#define HALVX_EXPORT __attribute__((visibility("default")))
