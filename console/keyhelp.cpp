#include "console/keyhelp.h"

KeyHelpLine keyHelpLine;

// Placeholder until the help tables exist.
void showNextKeyHelp(KeyHelpTable) {}
