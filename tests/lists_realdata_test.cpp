// The file list of real boards' listings, where the board's material is at
// hand (skipped otherwise): each area's listing is put in place as a CD-ROM
// listing, its files read where they lie.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/lists_board.h"

TEST(ListsRealData, EveryEntryOfARealListingIsListedWithItsFileOnTheDiskOrNot) {
  if (std::string missing = missingRealData({"fileareas/walnut_JSAGE_ZNODE3_LATEST/FILES.PCB",
                                             "fileareas/walnut_STARLET/00-INDEX.TXT"});
      !missing.empty())
    GTEST_SKIP() << missing;
  const std::string areasDir = realDataDir() + "/fileareas";
  ScratchDir dir;
  std::filesystem::create_directories(dir.path + "/QW/DISPLAY");
  const struct {
    const char* area;
    const char* listing;
  } boards[] = {{"walnut_JSAGE_ZNODE3_LATEST", "FILES.PCB"}, {"walnut_STARLET", "00-INDEX.TXT"}};
  std::string records;
  int number = 0;
  for (const auto& b : boards) {
    std::string bytes = readFile(areasDir + "/" + b.area + "/" + b.listing);
    // An empty listing would expect no names and so agree with an empty area.
    ASSERT_FALSE(bytes.empty()) << b.area;
    // The number in the file name is the area's number, counted from 1. Listings and records must
    // therefore be written in the same order, and check.py opens qwfiles.N by the number the JSON
    // gives.
    writeFile(dir.path + "/QW/DISPLAY/qwfiles." + std::to_string(++number), bytes);
    // The record's path is on drive D, which REZEVORI_DRIVES maps to the real material below; only
    // the listings are copied into the scratch directory.
    records += areaRecord(b.area, std::string("D:\\") + b.area + "\\", 1);
  }
  writeFile(dir.path + "/QW/QWFAREA.DAT", records);
  writeFile(dir.path + "/REZEVORI.CFG", "C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nN\r\n");
  // Every entry line of the board's own format (name, size, mm-dd-yy) is a
  // file; the JSON must name each, in order, with the disk's word on it.
  writeFile(dir.path + "/check.py",
            "import json, os, re, sys\n"
            "areas = json.load(open('list.json', encoding='utf-8'))\n"
            "entry = re.compile(rb'^([!-~][^ ]*) +([0-9][0-9,]*) +(\\d\\d)-(\\d\\d)-(\\d\\d)( |$)')\n"
            "problems = []\n"
            "listed = on_disk = 0\n"
            "for area, (name, listing) in zip(areas, [(a, l) for a, l in zip(sys.argv[1::2], sys.argv[2::2])]):\n"
            "    data = open(os.path.join('QW/DISPLAY', 'qwfiles.%d' % area['number']), 'rb').read().split(b'\\x1a')[0]\n"
            "    expected = []\n"
            "    for line in data.replace(b'\\r', b'').split(b'\\n'):\n"
            "        m = entry.match(line)\n"
            "        if m and 1 <= int(m.group(3)) <= 12 and 1 <= int(m.group(4)) <= 31:\n"
            "            expected.append(m.group(1)[:12].decode('ascii').upper())\n"
            "    got = [f['name'] for f in area['files']]\n"
            "    if got != expected: problems.append('%s: %r != %r' % (name, got[:5], expected[:5]))\n"
            "    disk = {n.upper() for n in os.listdir(os.path.join(sys.argv[-1], name)) if not n.startswith('.')}\n"
            "    listed += len(got)\n"
            "    on_disk += sum(f['on_disk'] for f in area['files'])\n"
            "    for f in area['files']:\n"
            "        if f['on_disk'] != (f['name'] in disk): problems.append('%s: %s on_disk' % (name, f['name']))\n"
            "print('\\n'.join(problems) if problems else 'ok: %d listed, %d on the disk' % (listed, on_disk))\n");
  std::string env = "REZEVORI_DRIVES=" + shq("C=" + dir.path + ";D=" + areasDir) + " ";
  // The shell prints the exit status as the only output, since the list and the messages go to
  // files. Hence the comparison with "0" and a newline.
  std::string status = shellOutput("cd " + shq(dir.path) + " && " + env + shq(rezevoriBinary()) +
                                   " --list all --format json >list.json 2>err.txt; echo $?");
  EXPECT_EQ(status, "0\n") << readFile(dir.path + "/err.txt");
  std::string arguments;
  // The script takes pairs of area and listing, then the material's directory as its last
  // argument. Its slices pair argv[1] with argv[2] and argv[3] with argv[4]; zip drops the
  // directory, which has no partner.
  for (const auto& b : boards) arguments += std::string(" ") + b.area + " " + b.listing;
  // The script compares the names in order, cut to 12 characters and in upper case, and on_disk
  // with the real directory. The exact counts matter too: its zip stops at the shorter side, so an
  // area absent from the JSON would raise no problem and show only as fewer than 33 listed.
  EXPECT_EQ(shellOutput("cd " + shq(dir.path) + " && python3 check.py" + arguments + " " + shq(areasDir) + " 2>&1"),
            "ok: 33 listed, 29 on the disk\n");  // four of the listed .EXE files are not in the material
  // For the other formats only the exit status is checked; their output is thrown away.
  for (const char* format : {"text", "utf8", "html"}) {
    std::string run = shellOutput("cd " + shq(dir.path) + " && " + env + shq(rezevoriBinary()) + " --list all --format " +
                                  format + " >/dev/null 2>&1; echo $?");
    EXPECT_EQ(run, "0\n") << format;
  }
}
