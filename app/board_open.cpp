/*
 * Opens a board in two steps, the configuration first because it names the area database, and
 * words a failure of either as one line. The second step is not tried when the first fails.
 */
#include "app/board_open.h"

#include <cerrno>

#include "areas/area_file.h"
#include "config/config.h"
#include "platform/dosfs.h"

BoardOpening openBoard(const char* configPath) {
  BoardOpening opening;
  if (!loadConfiguration(configPath)) {
    opening.failure = BoardOpening::ConfigurationFailed;
    opening.reason = openFailureReason(configPath, errno);
    opening.path = configPath;
    return opening;
  }
  if (!openAreaFile(programConfig.AreaFilePath)) {
    opening.failure = BoardOpening::AreaFileFailed;
    opening.reason = areaFileOpenFailure(errno);
    opening.path = programConfig.AreaFilePath;
    return opening;
  }
  return opening;
}

std::string openFailureLine(const BoardOpening& opening, const Charset* charset) {
  // With a null `charset` nothing is converted, and the area database's name and reason go out as
  // the bytes they are.
  bool boardBytes = charset && opening.failure == BoardOpening::AreaFileFailed;
  std::string path = boardBytes ? cp437ToCharset(opening.path, *charset) : opening.path;
  std::string reason = boardBytes ? cp437ToCharset(opening.reason, *charset) : opening.reason;
  return "rezevori: Error Opening " + path + "!: " + reason + "\n";
}
