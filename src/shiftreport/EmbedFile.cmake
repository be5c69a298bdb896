# Writes OUTPUT from TEMPLATE with the bytes of INPUT as a C array initialiser (CHART_JS_BYTES).
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(([^,]*,){32})" "\\1\n" CHART_JS_BYTES "${bytes}")
set(CHART_JS_FILE ${INPUT})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
