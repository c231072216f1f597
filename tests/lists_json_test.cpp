// The JSON list read back by a JSON parser (Python's) and checked field by
// field, as a web page or a mail robot would take it.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/lists_board.h"

namespace {
// Every leaf of the document as "path=value", values as JSON; nothing when
// it does not parse.
std::string flattened(const ListsBoard& board, const std::string& json) {
  writeFile(board.root + "/list.json", json);
  writeFile(board.root + "/flatten.py",
            "import json, sys\n"
            "def walk(path, v):\n"
            "    if isinstance(v, dict):\n"
            "        for k, x in v.items(): walk(path + [k], x)\n"
            "    elif isinstance(v, list) and v and not isinstance(v[0], str):\n"
            "        for i, x in enumerate(v): walk(path + [str(i)], x)\n"
            "    else:\n"
            "        print('.'.join(path) + '=' + json.dumps(v, ensure_ascii=False))\n"
            "with open(sys.argv[1], encoding='utf-8') as f:\n"
            "    walk([], json.load(f))\n");
  // Python's error output is merged in, so when the script fails the comparison shows its message.
  return shellOutput("cd " + shq(board.root) + " && python3 flatten.py list.json 2>&1");
}
}  // namespace

TEST(ListsJson, EveryFieldReadsBackAsTheListingHasIt) {
  ListsBoard board;
  ExportRun run = runLists(board, "--list 1-3 --format json");
  // Ends the test at once when the run fails, because comparing the fields of a failed list would
  // only bury the cause.
  ASSERT_EQ(run.status, 0);
  // The text is compared whole, so a surplus, missing or reordered field fails too; Python keeps
  // the keys in document order. Uploader, downloads and last_download appear only on entries that
  // have them, never as null. Sizes are plain numbers and dates are ISO, so 12-31-99 becomes
  // 1999-12-31. The size is the listed one: GAME.ZIP has 123456 here, though its file on the disk
  // is 19 bytes long.
  EXPECT_EQ(flattened(board, run.out),
            "0.number=1\n"
            "0.name=\"Games\"\n"
            "0.cdrom=false\n"
            "0.directory=\"C:\\\\FILES\\\\GAMES\\\\\"\n"
            "0.files.0.name=\"GAME.ZIP\"\n"
            "0.files.0.line=5\n"
            "0.files.0.size=123456\n"
            "0.files.0.date=\"1994-03-15\"\n"
            "0.files.0.description=[\"A fun game\", \"for everyone\"]\n"
            "0.files.0.uploader=\"SYSOP\"\n"
            "0.files.0.on_disk=true\n"
            "0.files.1.name=\"ART.ZIP\"\n"
            "0.files.1.line=6\n"
            "0.files.1.size=2048\n"
            "0.files.1.date=\"1999-12-31\"\n"
            "0.files.1.description=[\"╔══╗ Art ←[1mbold←[0m\", \"║ box ║\", \"╚══╝\"]\n"
            "0.files.1.downloads=12\n"
            "0.files.1.last_download=\"1995-02-03\"\n"
            "0.files.1.on_disk=true\n"
            "0.files.2.name=\"GONE.ARJ\"\n"
            "0.files.2.line=9\n"
            "0.files.2.size=5\n"
            "0.files.2.date=\"2000-01-01\"\n"
            "0.files.2.description=[\"Not on the disk & <b>escaped</b> \\\"quoted\\\" \\\\ back\"]\n"
            "0.files.2.on_disk=false\n"
            "1.number=2\n"
            "1.name=\"Utilitäten & Tools\"\n"
            "1.cdrom=false\n"
            "1.directory=\"C:\\\\FILES\\\\UTILS\\\\\"\n"
            "1.files.0.name=\"TOOLS.ZIP\"\n"
            "1.files.0.line=1\n"
            "1.files.0.size=9999\n"
            "1.files.0.date=\"2001-07-04\"\n"
            "1.files.0.description=[\"Tools☺smile•bell⌂house○Tab\"]\n"
            "1.files.0.on_disk=true\n"
            "1.files.1.name=\"GAME.ZIP\"\n"
            "1.files.1.line=2\n"
            "1.files.1.size=123456\n"
            "1.files.1.date=\"1994-03-15\"\n"
            "1.files.1.description=[\"Same name as in Games\"]\n"
            "1.files.1.on_disk=true\n"
            "1.files.2.name=\"COPY.ZIP\"\n"
            "1.files.2.line=3\n"
            "1.files.2.size=1234567\n"
            "1.files.2.date=\"2002-02-02\"\n"
            "1.files.2.description=[\"Same bytes as GAME.ZIP under another name\"]\n"
            "1.files.2.uploader=\"Joe Caller\"\n"
            "1.files.2.downloads=3\n"
            "1.files.2.on_disk=true\n"
            "2.number=3\n"
            "2.name=\"CD-ROM Shareware\"\n"
            "2.cdrom=true\n"
            "2.directory=\"C:\\\\CDROM\\\\\"\n"
            "2.files.0.name=\"CDGAME.ZIP\"\n"
            "2.files.0.line=1\n"
            "2.files.0.size=1000000\n"
            "2.files.0.date=\"1995-05-05\"\n"
            "2.files.0.description=[\"On the CD\"]\n"
            "2.files.0.on_disk=true\n");
}

TEST(ListsJson, FiltersAndOrdersKeepTheDocumentWhole) {
  ListsBoard board;
  // The two filters treat an emptied area differently: --new drops area 1 altogether, while
  // --on-disk keeps area 5 with no files in it.
  const struct {
    const char* arguments;
    const char* expected;  // the areas' numbers and the files' names
  } cases[] = {
      {"--list 1 --format json --on-disk --sort size", "0.number=1\n0.files.0.name=\"GAME.ZIP\"\n0.files.1.name=\"ART.ZIP\"\n"},
      {"--list 1,5 --format json --new 10", "0.number=5\n0.files.0.name=\"TODAY.ZIP\"\n0.files.1.name=\"WEEK.ZIP\"\n"},
      {"--list 1 --format json --new 10", ""},
      // An area without files is an empty array.
      {"--list 5 --format json --on-disk", "0.number=5\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    ExportRun run = runLists(board, c.arguments);
    EXPECT_EQ(run.status, 0);
    std::string all = flattened(board, run.out), picked;
    std::istringstream in(all);
    // Keeps the area numbers and file names by position. In "0.files.0.name=" the text ".files."
    // starts at 1 and ".name=" at 9, which is 1 + 8. An area's own "0.name=" has no ".files.", so
    // npos + 8 wraps to 7 and does not match its position 1. This works for single-digit indexes;
    // longer ones would be skipped.
    for (std::string line; std::getline(in, line);)
      if (line.find(".number=") == 1 || line.find(".name=") == line.find(".files.") + 8) picked += line + "\n";
    // Prints the whole flattened document on failure, since the picked lines alone would not show
    // what was filtered away.
    EXPECT_EQ(picked, c.expected) << all;
  }
  // With no area left, the output is still a valid document, an empty array, so a reader needs no
  // special case.
  EXPECT_EQ(runLists(board, "--list 1 --format json --new 10").out, "[\n]\n");
  // The brackets must close properly after an area without files, and "files" is present as an
  // empty array rather than left out.
  EXPECT_NE(runLists(board, "--list 5 --format json --on-disk").out.find("\"files\":[]}\n]\n"), std::string::npos);
}
