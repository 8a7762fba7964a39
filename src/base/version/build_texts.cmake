# Writes OUTPUT: the compiler's path COMPILER and the git revision of SOURCE, empty when SOURCE is
# no checkout. The file is replaced only when its text changes.
execute_process(COMMAND git -C ${SOURCE} rev-parse HEAD
                OUTPUT_VARIABLE revision OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed ERROR_QUIET)
if(failed)
  set(revision "")
endif()
file(WRITE ${OUTPUT}.new
     "// Written by the build.\n"
     "#include \"base/version/build_texts.h\"\n\n"
     "namespace ovra::version::build {\n\n"
     "const char kToolPath[] = R\"ovra(${COMPILER})ovra\";\n"
     "const char kSourceRevision[] = R\"ovra(${revision})ovra\";\n\n"
     "}  // namespace ovra::version::build\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
