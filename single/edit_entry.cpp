#include "single/edit_entry.h"

EditEnd editListedEntry(const EntryInHand& entry) {
  (void)entry;
  return EditEnd::Left;
}
