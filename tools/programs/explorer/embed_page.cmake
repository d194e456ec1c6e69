# Turns the explorer's page into a C++ source: the bytes of IN as the
# character array explorer_page_text in OUT. Run by the build:
#   cmake -DIN=explorer.html -DOUT=explorer_page_text.cpp -P embed_page.cmake
file(READ "${IN}" bytes HEX)
string(LENGTH "${bytes}" length)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," body "${bytes}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n" body "${body}")
file(WRITE "${OUT}" "// Made by the build from tools/programs/explorer/explorer.html: do not edit.\n"
  "#include \"tools/programs/explorer/explorer_page.h\"\n"
  "namespace kivo {\nconst char explorer_page_text[] = {\n${body}'\\0'};\n}  // namespace kivo\n")
