#include "batch/listing_diff.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/cp437.h"

namespace {
constexpr int Context = 3;
// A search for the middle of an edit script that takes more rounds than this
// settles for a good split instead of the best one: a listing rewritten from
// top to bottom still gives its diff at once, perhaps a few lines longer.
constexpr int LeastCostLimit = 4096;

using Lines = std::vector<std::string_view>;

// Each line with its LF; the last one may lack it.
Lines splitLines(const std::string& bytes) {
  Lines lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t lf = bytes.find('\n', start);
    std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
    lines.emplace_back(bytes.data() + start, end - start);
    start = end;
  }
  return lines;
}

bool endsInLineFeed(std::string_view line) { return !line.empty() && line.back() == '\n'; }

// The line as shown: no LF, no CR directly before it, glyphs for the bytes.
std::string shownLine(std::string_view line, Charset charset) {
  if (endsInLineFeed(line)) {
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return cp437ToCharset(line, charset);
}

// The two listings as numbers, one per distinct line, and what the search
// found: which lines of each side are not in the common part.
struct DiffWork {
  std::vector<int> oldIds, newIds;
  int distinctLines = 0;
  std::vector<char> oldChanged, newChanged;
};

void numberLines(const Lines& oldLines, const Lines& newLines, DiffWork& work) {
  std::unordered_map<std::string_view, int> ids;
  ids.reserve(oldLines.size() + newLines.size());
  auto idOf = [&ids](std::string_view line) { return ids.emplace(line, static_cast<int>(ids.size())).first->second; };
  for (std::string_view line : oldLines) work.oldIds.push_back(idOf(line));
  for (std::string_view line : newLines) work.newIds.push_back(idOf(line));
  work.distinctLines = static_cast<int>(ids.size());
}

// One side of the edit-graph search restricted to lines both sides hold:
// ids, and for each the line's index in its listing.
struct Sequence {
  std::vector<int> ids;
  std::vector<int> index;
};

// Lines that occur only on one side can never be common: they are changed
// before the search starts, which keeps the search short on listings whose
// entries were each rewritten.
void keepSharedLines(DiffWork& work, int oldFrom, int oldTo, int newFrom, int newTo, Sequence& oldSeq,
                     Sequence& newSeq) {
  std::vector<char> sides(work.distinctLines, 0);  // bit 1: in old, bit 2: in new
  for (int i = oldFrom; i < oldTo; ++i) sides[work.oldIds[i]] |= 1;
  for (int j = newFrom; j < newTo; ++j) sides[work.newIds[j]] |= 2;
  for (int i = oldFrom; i < oldTo; ++i) {
    if (sides[work.oldIds[i]] == 3) {
      oldSeq.ids.push_back(work.oldIds[i]);
      oldSeq.index.push_back(i);
    } else {
      work.oldChanged[i] = 1;
    }
  }
  for (int j = newFrom; j < newTo; ++j) {
    if (sides[work.newIds[j]] == 3) {
      newSeq.ids.push_back(work.newIds[j]);
      newSeq.index.push_back(j);
    } else {
      work.newChanged[j] = 1;
    }
  }
}

// A stretch of the two sequences still to compare: x over the old one,
// y over the new one, from inclusive, limit exclusive.
struct Stretch {
  int xFrom, xLimit, yFrom, yLimit;
};

// The furthest-reaching paths of the forward and the backward search, one
// entry per diagonal k = x - y, and when to give up on the best split.
struct Search {
  const std::vector<int>& x;
  const std::vector<int>& y;
  std::vector<int> forward, backward;
  int diagonalOffset;
  int costLimit;
};

int& forwardAt(Search& s, int k) { return s.forward[k + s.diagonalOffset]; }
int& backwardAt(Search& s, int k) { return s.backward[k + s.diagonalOffset]; }

// When the search has run too long: the forward path that got furthest, or
// the backward one, whichever did better.
void bestSplitSoFar(Search& s, const Stretch& r, int fMin, int fMax, int bMin, int bMax, int& xMid, int& yMid) {
  long long fBestSum = -1, bBestSum = LLONG_MAX;
  int fBestX = r.xFrom, bBestX = r.xLimit;
  for (int k = fMax; k >= fMin; k -= 2) {
    int x = std::min(forwardAt(s, k), r.xLimit);
    int y = x - k;
    if (y > r.yLimit) x = r.yLimit + k, y = r.yLimit;
    if (x + y > fBestSum) fBestSum = x + y, fBestX = x;
  }
  for (int k = bMax; k >= bMin; k -= 2) {
    int x = std::max(r.xFrom, backwardAt(s, k));
    int y = x - k;
    if (y < r.yFrom) x = r.yFrom + k, y = r.yFrom;
    if (x + y < bBestSum) bBestSum = x + y, bBestX = x;
  }
  if (static_cast<long long>(r.xLimit) + r.yLimit - bBestSum < fBestSum - (r.xFrom + r.yFrom)) {
    xMid = fBestX;
    yMid = static_cast<int>(fBestSum - fBestX);
  } else {
    xMid = bBestX;
    yMid = static_cast<int>(bBestSum - bBestX);
  }
}

// The middle of a shortest edit script of the stretch (whose first and last
// lines differ): forward and backward searches meet there.
void middleSnake(Search& s, const Stretch& r, int& xMid, int& yMid) {
  const int dMin = r.xFrom - r.yLimit, dMax = r.xLimit - r.yFrom;
  const int fMid = r.xFrom - r.yFrom, bMid = r.xLimit - r.yLimit;
  int fMin = fMid, fMax = fMid, bMin = bMid, bMax = bMid;
  const bool odd = ((fMid - bMid) & 1) != 0;
  forwardAt(s, fMid) = r.xFrom;
  backwardAt(s, bMid) = r.xLimit;
  for (int cost = 1;; ++cost) {
    if (fMin > dMin) forwardAt(s, --fMin - 1) = -1;
    else ++fMin;
    if (fMax < dMax) forwardAt(s, ++fMax + 1) = -1;
    else --fMax;
    for (int k = fMax; k >= fMin; k -= 2) {
      int low = forwardAt(s, k - 1), high = forwardAt(s, k + 1);
      int x = low < high ? high : low + 1;
      int y = x - k;
      while (x < r.xLimit && y < r.yLimit && s.x[x] == s.y[y]) ++x, ++y;
      forwardAt(s, k) = x;
      if (odd && bMin <= k && k <= bMax && backwardAt(s, k) <= x) {
        xMid = x, yMid = y;
        return;
      }
    }
    if (bMin > dMin) backwardAt(s, --bMin - 1) = INT_MAX;
    else ++bMin;
    if (bMax < dMax) backwardAt(s, ++bMax + 1) = INT_MAX;
    else --bMax;
    for (int k = bMax; k >= bMin; k -= 2) {
      int low = backwardAt(s, k - 1), high = backwardAt(s, k + 1);
      int x = low < high ? low : high - 1;
      int y = x - k;
      while (x > r.xFrom && y > r.yFrom && s.x[x - 1] == s.y[y - 1]) --x, --y;
      backwardAt(s, k) = x;
      if (!odd && fMin <= k && k <= fMax && x <= forwardAt(s, k)) {
        xMid = x, yMid = y;
        return;
      }
    }
    if (cost >= s.costLimit) {
      bestSplitSoFar(s, r, fMin, fMax, bMin, bMax, xMid, yMid);
      return;
    }
  }
}

void markChanged(std::vector<char>& changed, const Sequence& seq, int from, int limit) {
  for (int i = from; i < limit; ++i) changed[seq.index[i]] = 1;
}

int costLimitFor(std::size_t lines) {
  int limit = 1;
  for (std::size_t diagonals = lines + 3; diagonals != 0; diagonals >>= 2) limit <<= 1;
  return std::max(LeastCostLimit, limit);
}

// Splits the stretches at their middle snakes until each is one-sided; a
// work list instead of recursion, as a listing can need millions of splits.
void compareSequences(DiffWork& work, const Sequence& oldSeq, const Sequence& newSeq) {
  const int n = static_cast<int>(oldSeq.ids.size()), m = static_cast<int>(newSeq.ids.size());
  Search s{oldSeq.ids, newSeq.ids, {}, {}, m + 1, costLimitFor(static_cast<std::size_t>(n) + m)};
  s.forward.assign(static_cast<std::size_t>(n) + m + 3, 0);
  s.backward.assign(static_cast<std::size_t>(n) + m + 3, 0);
  std::vector<Stretch> todo{{0, n, 0, m}};
  while (!todo.empty()) {
    Stretch r = todo.back();
    todo.pop_back();
    while (r.xFrom < r.xLimit && r.yFrom < r.yLimit && s.x[r.xFrom] == s.y[r.yFrom]) ++r.xFrom, ++r.yFrom;
    while (r.xFrom < r.xLimit && r.yFrom < r.yLimit && s.x[r.xLimit - 1] == s.y[r.yLimit - 1]) --r.xLimit, --r.yLimit;
    if (r.xFrom == r.xLimit || r.yFrom == r.yLimit) {
      markChanged(work.oldChanged, oldSeq, r.xFrom, r.xLimit);
      markChanged(work.newChanged, newSeq, r.yFrom, r.yLimit);
      continue;
    }
    int xMid, yMid;
    middleSnake(s, r, xMid, yMid);
    bool splits = (xMid > r.xFrom || yMid > r.yFrom) && (xMid < r.xLimit || yMid < r.yLimit);
    if (!splits) {  // cannot happen on a sound search; all changed is still a true diff
      markChanged(work.oldChanged, oldSeq, r.xFrom, r.xLimit);
      markChanged(work.newChanged, newSeq, r.yFrom, r.yLimit);
      continue;
    }
    todo.push_back({r.xFrom, xMid, r.yFrom, yMid});
    todo.push_back({xMid, r.xLimit, yMid, r.yLimit});
  }
}

void findChangedLines(DiffWork& work) {
  int oldTo = static_cast<int>(work.oldIds.size()), newTo = static_cast<int>(work.newIds.size());
  work.oldChanged.assign(oldTo, 0);
  work.newChanged.assign(newTo, 0);
  int from = 0;
  while (from < oldTo && from < newTo && work.oldIds[from] == work.newIds[from]) ++from;
  while (oldTo > from && newTo > from && work.oldIds[oldTo - 1] == work.newIds[newTo - 1]) --oldTo, --newTo;
  Sequence oldSeq, newSeq;
  keepSharedLines(work, from, oldTo, from, newTo, oldSeq, newSeq);
  compareSequences(work, oldSeq, newSeq);
}

// "3", "3,4" or, for no lines, the line before them with ",0".
std::string hunkRange(int from, int to) {
  int count = to - from;
  if (count == 0) return std::to_string(from) + ",0";
  if (count == 1) return std::to_string(from + 1);
  return std::to_string(from + 1) + "," + std::to_string(count);
}

void appendLine(std::string& out, char mark, std::string_view line, const StreamedDiff& d) {
  out += mark;
  if (d.listingBytes && endsInLineFeed(line)) {
    out += line;
    return;
  }
  out += d.listingBytes ? std::string(line) : shownLine(line, d.charset);
  out += '\n';
  if (!endsInLineFeed(line)) out += "\\ No newline at end of file\n";
}

void writeOut(StreamedDiff& d, const std::string& text) {
  if (d.out)
    std::fwrite(text.data(), 1, text.size(), d.out);
  else
    d.text += text;
}

// The open hunk written; a hunk that was cut keeps no context at its ends,
// so that each piece applies by its line numbers alone.
void writeHunk(StreamedDiff& d) {
  std::size_t first = 0, last = d.hunk.size();
  int oldFrom = d.hunkOld, newFrom = d.hunkNew;
  if (d.cut) {
    for (; first < last && d.hunk[first].mark == ' '; ++first) ++oldFrom, ++newFrom;
    while (last > first && d.hunk[last - 1].mark == ' ') --last;
  }
  int oldCount = 0, newCount = 0;
  for (std::size_t k = first; k < last; ++k) {
    oldCount += d.hunk[k].mark != '+';
    newCount += d.hunk[k].mark != '-';
  }
  std::string out;
  if (!d.headed && !d.oldLabel.empty()) out = "--- " + d.oldLabel + "\n+++ " + d.newLabel + "\n";
  d.headed = true;
  out += "@@ -" + hunkRange(oldFrom, oldFrom + oldCount) + " +" + hunkRange(newFrom, newFrom + newCount) + " @@\n";
  for (std::size_t k = first; k < last; ++k) appendLine(out, d.hunk[k].mark, d.hunk[k].line, d);
  writeOut(d, out);
  d.hunk.clear();
}

void closeHunk(StreamedDiff& d) {
  if (d.open) writeHunk(d);
  d.open = d.cut = false;
  d.trailing = 0;
}

void equalLine(StreamedDiff& d, std::string_view line) {
  ++d.oldLine, ++d.newLine;
  if (!d.open) {
    d.before.emplace_back(line);
    if (d.before.size() > static_cast<std::size_t>(Context)) d.before.pop_front();
    return;
  }
  if (d.trailing < Context) {
    d.hunk.push_back({' ', std::string(line)});
    ++d.trailing;
    return;
  }
  // More than twice the context apart, two changes get hunks of their own.
  d.gap.emplace_back(line);
  if (d.gap.size() <= static_cast<std::size_t>(Context)) return;
  closeHunk(d);
  d.gap.pop_front();
  d.before.swap(d.gap);
  d.gap.clear();
}

void changedLine(StreamedDiff& d, char mark, std::string_view line) {
  if (d.open && d.hunkLimit > 0 && d.hunk.size() >= d.hunkLimit) {
    d.cut = true;
    writeHunk(d);
    d.gap.clear();
    d.hunkOld = d.oldLine, d.hunkNew = d.newLine;
  }
  if (!d.open) {
    d.open = true;
    d.hunkOld = d.oldLine - static_cast<int>(d.before.size());
    d.hunkNew = d.newLine - static_cast<int>(d.before.size());
    for (const std::string& b : d.before) d.hunk.push_back({' ', b});
    d.before.clear();
  }
  for (const std::string& g : d.gap) d.hunk.push_back({' ', g});
  d.gap.clear();
  d.hunk.push_back({mark, std::string(line)});
  d.trailing = 0;
  ++(mark == '-' ? d.oldLine : d.newLine);
}

// A block of whole lines of each side, compared on its own.
void diffBlock(StreamedDiff& d, const std::string& oldBytes, const std::string& newBytes) {
  Lines oldLines = splitLines(oldBytes), newLines = splitLines(newBytes);
  if (oldBytes == newBytes) {
    for (std::string_view line : oldLines) equalLine(d, line);
    return;
  }
  DiffWork work;
  numberLines(oldLines, newLines, work);
  findChangedLines(work);
  std::size_t i = 0, j = 0;
  while (i < oldLines.size() || j < newLines.size()) {
    bool oldChanged = i < oldLines.size() && work.oldChanged[i];
    bool newChanged = j < newLines.size() && work.newChanged[j];
    if (oldChanged) {
      changedLine(d, '-', oldLines[i++]);
    } else if (newChanged || i == oldLines.size()) {
      changedLine(d, '+', newLines[j++]);
    } else if (j == newLines.size()) {
      changedLine(d, '-', oldLines[i++]);
    } else {
      equalLine(d, oldLines[i++]);
      ++j;
    }
  }
}

bool atLineEnd(const std::string& bytes) { return bytes.empty() || bytes.back() == '\n'; }
}  // namespace

void addToDiff(StreamedDiff& d, std::string_view oldBytes, std::string_view newBytes) {
  d.pendingOld.append(oldBytes);
  d.pendingNew.append(newBytes);
  // A line the listing reader cut in pieces is compared whole.
  if (!atLineEnd(d.pendingOld) || !atLineEnd(d.pendingNew)) return;
  diffBlock(d, d.pendingOld, d.pendingNew);
  d.pendingOld.clear();
  d.pendingNew.clear();
}

void finishDiff(StreamedDiff& d) {
  diffBlock(d, d.pendingOld, d.pendingNew);
  d.pendingOld.clear();
  d.pendingNew.clear();
  closeHunk(d);
}


std::string unifiedListingDiff(const std::string& oldBytes, const std::string& newBytes,
                               const std::string& oldLabel, const std::string& newLabel, Charset charset) {
  if (oldBytes == newBytes) return "";
  StreamedDiff d;
  d.charset = charset;
  d.oldLabel = oldLabel;
  d.newLabel = newLabel;
  d.hunkLimit = 0;
  addToDiff(d, oldBytes, newBytes);
  finishDiff(d);
  return d.text;
}
