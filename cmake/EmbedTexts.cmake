# Compiles the program's texts (resources/text/strings/*.tsv, jiegua/*.txt,
# yaoduan/*.txt) into hex_chart as one generated source, so the program carries
# its string table and explanation texts the way the original carried its
# resources. Included from the top CMakeLists.txt after the chart module; run
# with -P it writes the generated file.
if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: ROOT = resources/text, OUT = the .cpp to write.
  set(_delim "HEXTXT")
  set(_body "")
  foreach(group strings jiegua yaoduan)
    if(group STREQUAL "strings")
      file(GLOB _files ${ROOT}/${group}/*.tsv)
    else()
      file(GLOB _files ${ROOT}/${group}/*.txt)
    endif()
    list(SORT _files)
    foreach(f IN LISTS _files)
      get_filename_component(_name ${f} NAME)
      file(READ ${f} _text)
      string(FIND "${_text}" ")${_delim}\"" _clash)
      if(NOT _clash EQUAL -1)
        message(FATAL_ERROR "${f} contains the raw-string delimiter )${_delim}\"")
      endif()
      string(APPEND _body "    {\"${group}\", \"${_name}\", R\"${_delim}(${_text})${_delim}\"},\n")
    endforeach()
  endforeach()
  set(_src "// Generated from resources/text by cmake/EmbedTexts.cmake. Do not edit.\n")
  string(APPEND _src "#include \"chart/TextStore.h\"\n\nnamespace hex {\nnamespace {\n")
  string(APPEND _src "const EmbeddedText kEmbeddedTexts[] = {\n${_body}    {\"\", \"\", \"\"},\n};\n}  // namespace\n\n")
  string(APPEND _src "std::span<const EmbeddedText> EmbeddedTexts() {\n")
  string(APPEND _src "    return {kEmbeddedTexts, sizeof(kEmbeddedTexts) / sizeof(kEmbeddedTexts[0]) - 1};\n}\n\n}  // namespace hex\n")
  # Rewrite only on change, so an untouched text does not rebuild the chart library.
  set(_old "")
  if(EXISTS ${OUT})
    file(READ ${OUT} _old)
  endif()
  if(NOT _old STREQUAL _src)
    file(WRITE ${OUT} "${_src}")
  endif()
  return()
endif()

file(GLOB HEX_TEXT_FILES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/resources/text/strings/*.tsv
     ${CMAKE_SOURCE_DIR}/resources/text/jiegua/*.txt
     ${CMAKE_SOURCE_DIR}/resources/text/yaoduan/*.txt)
set(HEX_EMBEDDED_TEXTS_CPP ${CMAKE_BINARY_DIR}/generated/EmbeddedTexts.cpp)
add_custom_command(
  OUTPUT ${HEX_EMBEDDED_TEXTS_CPP}
  COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR}/resources/text -DOUT=${HEX_EMBEDDED_TEXTS_CPP}
          -P ${CMAKE_SOURCE_DIR}/cmake/EmbedTexts.cmake
  DEPENDS ${HEX_TEXT_FILES} ${CMAKE_SOURCE_DIR}/cmake/EmbedTexts.cmake
  COMMENT "Embedding the program texts"
  VERBATIM)
target_sources(hex_chart PRIVATE ${HEX_EMBEDDED_TEXTS_CPP})
