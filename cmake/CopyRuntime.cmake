# Copies resources/{dat,script,skins,doc} into the runtime folder. A file is
# copied when it is missing there or older than the resource. Files the
# program itself writes at run time (settings, the tips' place, the place
# table, the script list) are copied only when missing, so a rebuild after a
# change of the shipped file never throws away what the user did.
cmake_minimum_required(VERSION 3.25)  # IN_LIST in script mode
set(_user_files dat/hxinit.ini dat/set.ini dat/tips.ini dat/dili.ini dat/edit.ini
    script/script.ini)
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
    if(EXISTS ${_to} AND "${sub}/${f}" IN_LIST _user_files)
      continue()
    endif()
    if(NOT EXISTS ${_to} OR ${_from} IS_NEWER_THAN ${_to})
      get_filename_component(_dir ${_to} DIRECTORY)
      file(MAKE_DIRECTORY ${_dir})
      file(COPY_FILE ${_from} ${_to})
    endif()
  endforeach()
endforeach()
