// The description editor of screen 2, and the extraction it starts.
#pragma once

// For a listed file that exists: shows its line, extracts its description and
// lets the operator edit it. Leaves lastKey: F2 save, Esc skip, 0 kept old.
void editDescription(const char* fileName);
// Fills the DescriptionBuffer from the archive's FILE_ID.DIZ or DESC.SDI.
void extractDescription();
