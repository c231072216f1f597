// The full-screen operator: the editor and the missing-file prompt.
#pragma once

#include "filelist/pass_operator.h"

PassOperator& screenOperator();
