# Compresses one file as Debian wants (gzip -9n).
#   cmake -DIN=file -DOUT=file.gz -DGZIP=gzip -P gzip_file.cmake
execute_process(COMMAND "${GZIP}" -9n -c INPUT_FILE "${IN}" OUTPUT_FILE "${OUT}"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "gzip failed on ${IN}")
endif()
