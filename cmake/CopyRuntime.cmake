# Copies resources/{dat,script,skins,doc} into the runtime folder. A file is
# copied when it is missing there or older than the resource, so files the
# program itself wrote at run time (the case database, settings) survive a
# rebuild unless the resource was changed after them.
foreach(sub dat script skins doc)
  if(NOT EXISTS ${SRC}/${sub})
    continue()
  endif()
  file(MAKE_DIRECTORY ${DST}/${sub})
  file(GLOB_RECURSE _files RELATIVE ${SRC}/${sub} ${SRC}/${sub}/*)
  foreach(f IN LISTS _files)
    if(f MATCHES "(^|/)\\.gitkeep$")
      continue()
    endif()
    set(_from ${SRC}/${sub}/${f})
    set(_to ${DST}/${sub}/${f})
    if(NOT EXISTS ${_to} OR ${_from} IS_NEWER_THAN ${_to})
      get_filename_component(_dir ${_to} DIRECTORY)
      file(MAKE_DIRECTORY ${_dir})
      file(COPY_FILE ${_from} ${_to})
    endif()
  endforeach()
endforeach()
