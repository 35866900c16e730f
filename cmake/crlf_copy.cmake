# Copies a text file with every line ended by CR LF, as Notepad before
# Windows 10 1809 needs it (an LF alone shows as no line break there):
#   cmake -DINPUT=FILE -DOUTPUT=FILE -P crlf_copy.cmake
# Lines already ended by CR LF stay as they are; a last line without an
# end gets none.
file(READ "${INPUT}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
