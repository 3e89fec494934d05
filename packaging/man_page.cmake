# Stamps a manual page with the build's version and date and compresses it as Debian wants
# (gzip -9n: no name, no time stamp, so the bytes depend on the text alone).
#   cmake -DIN=page.N -DOUT=page.N.gz -DVERSION=1.2.3 -DDATE=YYYY-MM-DD -DGZIP=gzip -P man_page.cmake
file(READ "${IN}" text)
# .TH NAME SECTION "date" "source" ...: the date and the source ("Vantorel VERSION") change.
set(title_line "^(\\.TH [^ \n]+ [^ \n]+) \"[^\"\n]*\" \"[^\"\n]*\"")
if(NOT text MATCHES "${title_line}")
  message(FATAL_ERROR "${IN}: no .TH line with a date and a source to stamp")
endif()
string(REGEX REPLACE "${title_line}" "\\1 \"${DATE}\" \"Vantorel ${VERSION}\"" text "${text}")
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND "${GZIP}" -9n -c INPUT_FILE "${OUT}.tmp" OUTPUT_FILE "${OUT}"
                RESULT_VARIABLE result)
file(REMOVE "${OUT}.tmp")
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
