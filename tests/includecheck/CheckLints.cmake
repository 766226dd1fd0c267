# No include of the programs' sources climbs out of a folder ("../"): a
# library's headers are reached by its prefix only. (Tests may include
# their own helpers as they like.) -DSOURCE_DIR=
set(found)
foreach(top common pos tools bench dayendserver exportserver)
  file(GLOB_RECURSE files "${SOURCE_DIR}/${top}/*.h" "${SOURCE_DIR}/${top}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\\.\\./")
    foreach(line IN LISTS lines)
      list(APPEND found "${file}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(found)
  string(REPLACE ";" "\n" found "${found}")
  message(FATAL_ERROR "includes by a relative path:\n${found}")
endif()
