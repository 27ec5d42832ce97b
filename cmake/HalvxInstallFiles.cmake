# Runs at install time (cmake --install, make install, CPack): the files whose content or place
# depends on the prefix installed to, or which may not exist yet. The halvx_* variables come from
# HalvxInstall.cmake; CMAKE_INSTALL_PREFIX is the prefix of this install, and file(INSTALL) adds
# DESTDIR itself.

# A relative install folder under the prefix; an absolute one as it is.
function(halvx_under_prefix out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# "/usr/" is /usr: the prefix decides the Python folder below and is written into halvx.pc.
string(REGEX REPLACE "(.)/+$" "\\1" halvx_prefix "${CMAKE_INSTALL_PREFIX}")

# pkg-config: the paths point into this install's prefix (with DESTDIR, into the final place, as
# PKG_CONFIG_SYSROOT_DIR expects), whatever prefix the build was configured with.
set(halvx_pc_prefix "${halvx_prefix}")
set(halvx_pc_version "${halvx_version}")
foreach(kind libdir includedir)
  if(IS_ABSOLUTE "${halvx_${kind}}")
    set(halvx_pc_${kind} "${halvx_${kind}}")
  else()
    set(halvx_pc_${kind} "\${prefix}/${halvx_${kind}}")
  endif()
endforeach()
# One staging file per destination, so that installs to different places may run at once.
string(MD5 halvx_stage "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}")
set(halvx_stage "${halvx_binary_dir}/install-stage/${halvx_stage}")
configure_file("${halvx_source_dir}/cmake/halvx.pc.in" "${halvx_stage}/halvx.pc" @ONLY)
halvx_under_prefix(halvx_pc_dir "${halvx_libdir}/pkgconfig")
file(INSTALL DESTINATION "${halvx_pc_dir}" TYPE FILE FILES "${halvx_stage}/halvx.pc")

# The Python package (pure Python; it finds libhalvx.so by walking up from its own folder).
if(halvx_pythondir)
  set(halvx_python_dest "${halvx_pythondir}")
elseif(halvx_prefix STREQUAL "/usr")
  set(halvx_python_dest "lib/python3/dist-packages")
else()
  set(halvx_python_dest "lib/python${halvx_python_version}/dist-packages")
endif()
halvx_under_prefix(halvx_python_dest "${halvx_python_dest}/halvx")
file(GLOB halvx_python_files "${halvx_source_dir}/python/halvx/*.py" "${halvx_source_dir}/python/halvx/py.typed")
list(SORT halvx_python_files)
file(INSTALL DESTINATION "${halvx_python_dest}" TYPE FILE FILES ${halvx_python_files})

# Manual pages and bash completion, when the build has made them: build/man/*.1 and
# tools/halvx/completion/halvx.bash. Until then there is nothing to install.
file(GLOB halvx_man_pages "${halvx_binary_dir}/man/*.1")
if(halvx_man_pages)
  list(SORT halvx_man_pages)
  halvx_under_prefix(halvx_man_dest "${halvx_mandir}/man1")
  file(INSTALL DESTINATION "${halvx_man_dest}" TYPE FILE FILES ${halvx_man_pages})
endif()
set(halvx_completion "${halvx_source_dir}/tools/halvx/completion/halvx.bash")
if(EXISTS "${halvx_completion}")
  halvx_under_prefix(halvx_completion_dest "${halvx_datadir}/bash-completion/completions")
  file(INSTALL DESTINATION "${halvx_completion_dest}" TYPE FILE RENAME halvx FILES "${halvx_completion}")
endif()
