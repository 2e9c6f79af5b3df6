# A command as one line of the shell, for the end-to-end tests, which take the command that starts
# the program under test so (tests/support/program.h): STARMATRIX_PROGRAM in their environment,
# STARMATRIX_PROGRAM_EMULATOR compiled in.

# starmatrix_shell_words(VAR WORD...): VAR gets the WORDs, each in single quotes (a quote in a
# word as '\''), separated by blanks, so that a word with blanks, such as a path in a checkout
# below "/tmp/try it", stays one word.
function(starmatrix_shell_words var)
  set(line "")
  foreach(word IN LISTS ARGN)
    string(REPLACE "'" "'\\''" word "${word}")
    string(APPEND line " '${word}'")
  endforeach()
  string(SUBSTRING "${line}" 1 -1 line)
  set(${var} "${line}" PARENT_SCOPE)
endfunction()
