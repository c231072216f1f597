// Who decides, entry by entry, what the area pass writes: the description
// editor and the missing-file dialogue on the screen, or the batch policy.
// Extraction, file facts and the listing writer are the same for both.
#pragma once

struct PassOperator {
  virtual ~PassOperator() = default;
  // The listing's names are known (listState.targetHost) and nothing on
  // the board is touched yet: false leaves the area unprocessed, with the
  // reason in listState.refusal.
  virtual bool mayStart() { return true; }
  // The listing is open and nothing is written yet.
  virtual void passStarting() {}
  // The listed file exists. Fills the DescriptionBuffer and leaves lastKey:
  // F2 writes the regenerated entry, 0 means the entry was copied unchanged,
  // anything else leaves it out.
  virtual void existingFile(const char* fileName) = 0;
  // The listed file is not in the download directory; lastKey as above,
  // never F2.
  virtual void missingFile(const char* fileName) = 0;
  // A file of the download directory that no listing names. Fills the
  // DescriptionBuffer; lastKey F2 adds it.
  virtual void newFile(const char* fileName) = 0;
  // The entry in hand is dealt with; its old lines were the backup's bytes
  // from `oldStart` to `oldEnd`.
  virtual void entryDone(long oldStart, long oldEnd) { (void)oldStart, (void)oldEnd; }
  // The pass has ended, whatever way.
  virtual void passEnded() {}
};

// The full-screen operator: the editor and the missing-file prompt.
PassOperator& screenOperator();
// The one the current pass asks (listState.passOperator, else the screen's).
PassOperator& passOperator();
