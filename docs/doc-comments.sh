#!/bin/sh
# Doxygen input filter for include/halvx.h and the Markdown pages. In the header, the opening
# comment becomes the file's documentation and a plain comment after a definition on the same line
# documents it (the attribute IDs keep plain comments; "----" banners stay plain). Everywhere,
# "docs/errors.md" becomes a link to that page, and a word after "::" (resource names) is marked
# as no link, which Doxygen would otherwise try to resolve. In Markdown, a code span that holds an
# apostrophe gets double backticks, since Doxygen ends single-backtick spans there.
case "$1" in
  *.md) span='s#`([^`]*'"'"'[^`]*)`#``\1``#g' ;;
  *) span='' ;;
esac
exec sed -E \
  -e '1s#^/\* #/** \\file\n * #' \
  -e '/----/!s#([^ /])(\s+)/\* (.*)\*/\s*$#\1\2/**< \3*/#' \
  -e 's#::([A-Za-z_])#::%\1#g' \
  -e 's#docs/errors\.md#@ref md_docs_errors "docs/errors.md"#g' \
  ${span:+-e "$span"} \
  "$1"
