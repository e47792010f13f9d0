# Installs the build into SCRATCH (as DESTDIR, prefix /usr) and checks that
# the desktop entry is valid, names the installed program and icon, and
# groups with the windows' class; and that the Python module went into
# the package folder of the prefix and imports from there.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${SCRATCH} ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${out}")
endif()
set(entry ${SCRATCH}/usr/share/applications/torvisk.desktop)
foreach(f ${entry} ${SCRATCH}/usr/bin/torvisk ${SCRATCH}/usr/share/icons/hicolor/scalable/apps/torvisk.svg)
  if(NOT EXISTS ${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND ${VALIDATE} ${entry} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  message(FATAL_ERROR "desktop-file-validate: ${out}")
endif()
file(STRINGS ${entry} lines)
foreach(want "Exec=torvisk" "Icon=torvisk" "StartupWMClass=Torvisk" "Type=Application")
  list(FIND lines "${want}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the entry lacks ${want}")
  endif()
endforeach()
file(READ ${SCRATCH}/usr/share/icons/hicolor/scalable/apps/torvisk.svg svg)
if(NOT svg MATCHES "<svg" OR NOT svg MATCHES "</svg>")
  message(FATAL_ERROR "the icon is not an SVG picture")
endif()
if(PYTHON)
  # The module in the package folder of the prefix, importable from there
  # alone: the interpreter started with that folder on its path.
  set(package ${SCRATCH}/usr/${PYTHON_DIR}/torvisk)
  file(GLOB extension ${package}/_torvisk*.so)
  if(NOT extension OR NOT EXISTS ${package}/__init__.py OR NOT EXISTS ${package}/__init__.pyi)
    message(FATAL_ERROR "the Python module is not installed in ${package}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${SCRATCH}/usr/${PYTHON_DIR} ${PYTHON} -c
                          "import torvisk; print(torvisk.__file__); print(torvisk.parameters(0.5)['points'])"
                  WORKING_DIRECTORY ${SCRATCH} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL "${package}/__init__.py\n257\n")
    message(FATAL_ERROR "the installed module does not import: ${out}${err}")
  endif()
endif()
file(REMOVE_RECURSE ${SCRATCH})
