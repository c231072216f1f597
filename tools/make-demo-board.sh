#!/usr/bin/env bash
# Creates a small but realistic board in a fresh directory:
#   QW/QWFAREA.DAT        42 file areas (one on CD-ROM)
#   QW/DISPLAY/           listing of the CD-ROM area (QWFILES.7)
#   FILES/<area>/         download directories with DOZIDOD.AVO listings
#   REZEVORI.CFG          configuration naming the board as drive C:
#   qfileid1.scr, qfileid2.scr  the default screen pictures
# Run the tool there with REZEVORI_DRIVES=C=<directory>.
set -euo pipefail

board=${1:?usage: make-demo-board.sh DIRECTORY}
here=$(cd "$(dirname "$0")/.." && pwd)
for tool in zip arj; do
  command -v "$tool" >/dev/null || { echo "make-demo-board: $tool is needed" >&2; exit 1; }
done
if [ -e "$board" ] && [ -n "$(ls -A "$board" 2>/dev/null)" ]; then
  echo "make-demo-board: $board exists and is not empty" >&2
  exit 1
fi
mkdir -p "$board/QW/DISPLAY" "$board/FILES"
board=$(cd "$board" && pwd)

# One 256-byte area record: name (length byte + 40), path (length byte + 123),
# CD-ROM flag at offset 167.
area_record() {
  local name=$1 path=$2 cdrom=$3
  {
    printf '\x00\x00'
    printf "\\x$(printf %02x ${#name})"
    printf '%s' "$name"
    head -c $((40 - ${#name})) /dev/zero
    printf "\\x$(printf %02x ${#path})"
    printf '%s' "$path"
    head -c $((123 - ${#path})) /dev/zero
    printf "\\x$(printf %02x "$cdrom")"
    head -c 88 /dev/zero
  }
}

names=(
  "Demo Utilities" "Games" "Communications & Terminal Programs" "Graphics"
  "Sound" "Text Editors" "Shareware CD-ROM Collection" "BBS Doors" "Networks"
  "Programming: C and Pascal" "Assembler" "Windows 3.1" "OS/2"
  "Archivers and Packers" "Virus Scanners" "Business" "Education" "Fonts"
  "Hamradio" "Humor" "Mathematics" "Music Trackers" "Printers"
  "Science" "Astronomy" "Amiga Corner" "Atari ST" "Macintosh" "Linux Kernel Sources"
  "Disk Utilities" "Memory Managers" "Screen Savers" "FidoNet Nodelists"
  "Pictures (GIF)" "ANSI Art Packs" "Sysop Tools" "Upload Area - Unchecked Files"
  "New Uploads" "Religion" "Sports" "Misc" "An area name of exactly forty characters"
)
: > "$board/QW/QWFAREA.DAT"
for i in "${!names[@]}"; do
  n=$((i + 1))
  dir="AREA$(printf %02d "$n")"
  mkdir -p "$board/FILES/$dir"
  cd=0
  [ "$n" -eq 7 ] && cd=1
  area_record "${names[$i]}" "C:\\FILES\\$dir\\" "$cd" >> "$board/QW/QWFAREA.DAT"
done

# The demo archives, with their descriptions in every spelling the tool meets.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
a1="$board/FILES/AREA01"
printf 'UTILITY PACK v1.0 - A handful of small\r\nDOS tools for the busy sysop.\r\nDisk, file and memory helpers.\r\n' > FILE_ID.DIZ
printf 'MEMINFO shows memory\r\n' > MEMINFO.COM
zip -q -X "$a1/UTILPACK.ZIP" FILE_ID.DIZ MEMINFO.COM
rm -f FILE_ID.DIZ
printf 'Terminal Tools 2 - lower-case member\r\nname, stored without compression.\r\n' > file_id.diz
printf 'tt2 readme\r\n' > README.1ST
zip -q -X -0 "$a1/TOOLS2.ZIP" file_id.diz README.1ST
rm -f file_id.diz
printf 'ARJ packed door kit. DESC.SDI only.\r\nWorks with any FOSSIL driver.\x1a' > DESC.SDI
printf 'door\r\n' > DOOR.EXE
arj a -y -i "$a1/DOORKIT.ARJ" DESC.SDI DOOR.EXE >/dev/null
rm -f DESC.SDI
printf 'no description inside\r\n' > NOTES.TXT
zip -q -X "$a1/NODESC.ZIP" NOTES.TXT
printf 'A plain text file, not an archive.\r\n' > "$a1/README.TXT"
printf 'Long lines get cut at forty-four characters when the description is read line by line\r\nShort second line\r\n' > FILE_ID.DIZ
zip -q -X "$a1/LONGDIZ.ZIP" FILE_ID.DIZ
rm -f FILE_ID.DIZ
for f in "$a1"/*; do touch -d '1994-03-15 12:00' "$f"; done
touch -d '2001-07-04 09:30' "$a1/TOOLS2.ZIP"

# The listing of area 1: comment lines, continuation lines, the board's
# upload and download segments, a missing file and a lower-case name.
{
  printf ' ===== Demo Utilities =====\r\n'
  printf '\r\n'
  printf 'UTILPACK.ZIP     12,345  01-02-93  Old description of the utility pack\x02Uploaded By: SYSOP\x02 3 times downloaded\r\n'
  printf '\x02\xfe Downloads: 3 \xfe Last: 02-11-94\r\n'
  printf 'tools2.zip        0,999  05-05-92  Terminal tools\r\n'
  printf '\x02second line of the old entry\r\n'
  printf 'DOORKIT.ARJ       4,096  06-06-93  Door kit\x02Uploaded By: Joe Caller\r\n'
  printf 'GONE.ZIP         55,555  07-07-93  This file is no longer on the disk\r\n'
  printf '\x02Uploaded By: Someone\r\n'
  printf 'NODESC.ZIP        0,100  08-08-93  An archive without FILE_ID.DIZ\r\n'
  printf 'README.TXT        0,036  09-09-93  A text file\r\n'
  printf 'LONGDIZ.ZIP       0,200  10-10-93  Long lines\r\n'
  printf '\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4 end of list \xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\r\n'
} > "$a1/DOZIDOD.AVO"

# Area 2: a missing file among archives in other letter cases.
a2="$board/FILES/AREA02"
printf 'SPACE BLASTER 3000\r\nShoot the aliens before they land.\r\n' > File_id.diz
zip -q -X "$a2/blaster.zip" File_id.diz
rm -f File_id.diz
printf 'Games of the month\r\nBLASTER.ZIP      10,000  03-03-94  Space shooter\r\nLOST.ARJ          9,999  03-03-94  Missing game\r\n' > "$a2/dozidod.avo"

# Every other area gets a short listing of its own.
for n in $(seq 3 42); do
  dir="$board/FILES/AREA$(printf %02d "$n")"
  [ "$n" -eq 7 ] && continue
  printf ' Files of area %d\r\nEMPTY%02d.ZIP      0,001  01-01-95  Placeholder entry\r\n' "$n" "$n" > "$dir/DOZIDOD.AVO"
done

# Area 7 lies on a CD-ROM: its listing is kept in the display directory.
printf ' CD-ROM listing\r\nCDFILE.ZIP       1,000  01-01-95  A file on the CD\r\n' > "$board/QW/DISPLAY/QWFILES.7"

printf 'C:\\QW\\QWFAREA.DAT\r\nC:\\QW\\DISPLAY\\\r\nY\r\n' > "$board/REZEVORI.CFG"
cp "$here/screens/qfileid1.scr" "$here/screens/qfileid2.scr" "$board/"
echo "Demo board created in $board"
