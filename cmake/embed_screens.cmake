# Turns the two default screen pictures into byte arrays of a C++ source.
function(embed var file out)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" len)
  math(EXPR count "${len} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  file(APPEND ${out} "extern const unsigned char ${var}[] = {${body} 0};\n")
  file(APPEND ${out} "extern const unsigned long ${var}Size = ${count};\n")
endfunction()

file(WRITE ${OUT} "// Generated from screens/*.scr; do not edit.\n")
embed(defaultScreen1 ${IN1} ${OUT})
embed(defaultScreen2 ${IN2} ${OUT})
