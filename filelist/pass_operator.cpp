/*
 * Passes the choice for existing, missing and new files to an exchangeable operator. The console
 * one, which calls the editor and missing-file dialogs, serves when listState names no other.
 */
#include "filelist/pass_operator.h"

#include "description/editor.h"
#include "filelist/area_pass.h"

namespace {
struct ScreenOperator final : PassOperator {
  void existingFile(const char* fileName) override { editDescription(fileName); }
  void missingFile(const char* fileName) override { handleMissingFile(fileName); }
  void newFile(const char* fileName) override { editNewFile(fileName); }
};
ScreenOperator onScreen;
}  // namespace

PassOperator& screenOperator() { return onScreen; }

PassOperator& passOperator() { return listState.passOperator ? *listState.passOperator : onScreen; }
