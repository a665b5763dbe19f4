# Writes the bytes of IN into OUT as the body of an array initialiser ("0x89,0x50,..."), so a
# file travels inside the program:
#   cmake -DIN=picture.png -DOUT=picture_png.inc -P embed-bytes.cmake
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 32 bytes keep the generated file readable in an editor.
string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT} "// Generated at build time from ${IN}.\n${bytes}\n")
