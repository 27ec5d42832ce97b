#!/bin/sh
# Doxygen input filter for include/halvx.h: the file's opening comment becomes the file's
# documentation, a comment before a declaration documents it, a comment after a definition on
# the same line documents that definition; the "----" section banners stay plain comments.
exec sed -E \
  -e '1s#^/\* #/** \\file\n * #' \
  -e '/----/!s#^(\s*)/\* #\1/** #' \
  -e '/----/!s#([^ /])(\s+)/\* (.*)\*/\s*$#\1\2/**< \3*/#' \
  "$1"
