// The reader program: one archive read with libarchive under a memory
// limit, the answer on standard output (see answerArchiveRead).
#include "description/archive_reader.h"

int main(int argc, char** argv) { return answerArchiveRead(argc, argv); }
