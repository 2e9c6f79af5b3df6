# Reads packaging/linux-machines, the table of the Linux machines: starmatrix_linux_machine(NAME)
# sets, in the caller's scope, STARMATRIX_MACHINE_FOUND (whether the table has a row for the
# machine NAME) and, for each column of that row, STARMATRIX_MACHINE_<COLUMN>, the column's name
# in capitals (STARMATRIX_MACHINE_DEBIAN, STARMATRIX_MACHINE_TRIPLET, ...); "-" is a column that
# the machine lacks. The columns are found by the table's line that names them.
set(STARMATRIX_LINUX_MACHINES ${CMAKE_CURRENT_LIST_DIR}/../packaging/linux-machines)
cmake_path(NORMAL_PATH STARMATRIX_LINUX_MACHINES)

function(starmatrix_linux_machine name)
  file(STRINGS ${STARMATRIX_LINUX_MACHINES} header REGEX "^# machine[ \t]")
  string(REGEX MATCHALL "[^ \t]+" columns "${header}")
  list(REMOVE_AT columns 0)
  file(STRINGS ${STARMATRIX_LINUX_MACHINES} rows REGEX "^[^#]")
  set(STARMATRIX_MACHINE_FOUND FALSE PARENT_SCOPE)
  foreach(row IN LISTS rows)
    string(REGEX MATCHALL "[^ \t]+" values "${row}")
    list(GET values 0 machine)
    if(machine STREQUAL name)
      set(STARMATRIX_MACHINE_FOUND TRUE PARENT_SCOPE)
      foreach(column value IN ZIP_LISTS columns values)
        string(TOUPPER ${column} column)
        set(STARMATRIX_MACHINE_${column} "${value}" PARENT_SCOPE)
      endforeach()
    endif()
  endforeach()
endfunction()
