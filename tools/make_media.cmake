# Lays out the installation media of a build in MEDIA: installer.exe, the
# uninstaller as "dravost.$", every program as "*.ex$" and every library of
# the product as it is, the seed of the system folder under "tolm_000" (the
# message files, an empty catalogue "database", the stop words "stopword.ths")
# and the list "flist" naming each with its size, all on disk 1.
# Called as: cmake -DMEDIA=... -DINSTALLER=... -DUNINSTALLER=... -DMODULES=a|b
#   -DMESSAGES=a|b -DSTOPWORDS=... -P make_media.cmake (lists joined by "|")
string(REPLACE "|" ";" MODULES "${MODULES}")
string(REPLACE "|" ";" MESSAGES "${MESSAGES}")
file(REMOVE_RECURSE ${MEDIA})
file(MAKE_DIRECTORY ${MEDIA}/tolm_000)
file(COPY_FILE ${INSTALLER} ${MEDIA}/installer.exe)
file(COPY_FILE ${UNINSTALLER} ${MEDIA}/dravost.$)

set(names "")
foreach(module ${MODULES})
  get_filename_component(name ${module} NAME)
  if(name MATCHES "\\.exe$")
    string(REGEX REPLACE "\\.exe$" ".ex$" name "${name}")
  endif()
  file(COPY_FILE ${module} ${MEDIA}/${name})
  list(APPEND names ${name})
endforeach()

foreach(message ${MESSAGES})
  get_filename_component(name ${message} NAME)
  file(COPY_FILE ${message} ${MEDIA}/tolm_000/${name})
  list(APPEND names "tolm_000\\${name}")
endforeach()

# An empty catalogue: the office defines its databases after installation.
file(WRITE ${MEDIA}/tolm_000/database "")
list(APPEND names "tolm_000\\database")

# The stop words: each padded with blanks to 20 bytes, in byte order.
file(STRINGS ${STOPWORDS} words REGEX "^[^#]")
list(REMOVE_DUPLICATES words)
list(SORT words)
set(stopwords "")
foreach(word ${words})
  string(SUBSTRING "${word}                    " 0 20 padded)
  string(APPEND stopwords "${padded}")
endforeach()
file(WRITE ${MEDIA}/tolm_000/stopword.ths "${stopwords}")
list(APPEND names "tolm_000\\stopword.ths")

set(flist "#1,Tolmeris\r\n")
foreach(name ${names})
  string(REPLACE "\\" "/" path "${name}")
  file(SIZE ${MEDIA}/${path} size)
  string(APPEND flist "${name},${size}\r\n")
endforeach()
string(REPLACE "\\r\\n" "\r\n" flist "${flist}")
file(WRITE ${MEDIA}/flist "${flist}")
list(LENGTH names count)
message(STATUS "media: ${count} files in ${MEDIA}")
