# Builds that give the same bytes whatever folders they run in. With SOURCE_DATE_EPOCH in the
# environment the rest follows from the tools: the Windows linker and strip stamp the executable
# with that time instead of the current one, and CPack gives the archives' entries that time.

# Paths of the source and build folders never reach the objects (__FILE__, debug information).
# The build folder may lie inside the source folder, and the last matching map wins.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                      "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
endif()
