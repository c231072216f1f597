// What a single-file pass did, in lines for the sysop: each name and what
// became of it, the listing written (or a dry run's diff), the files touched.
#pragma once
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "single/single_pass.h"

// "area 3 Games", board text in the charset.
std::string singleAreaLabel(const AreaRecord& area, Charset charset);
// The pass's lines to `out`; false when something asked for was not done.
bool reportSinglePass(std::FILE* out, const SinglePassResult& result, bool dryRun, Charset charset);
