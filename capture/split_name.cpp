#include "capture/split_name.h"

void next_split_name(std::string& name, int& mode) {
  if (mode == SPLIT_NONE) mode = SPLIT_INSERT;
  // The last letter before the extension lies just before `ext`.
  const size_t ext = name.size() >= 4 ? name.size() - 4 : 0;
  if (mode == SPLIT_INCREASE && ext > 0) {
    char& letter = name[ext - 1];
    ++letter;
    if (letter == 'Z') mode = SPLIT_INSERT;
    return;
  }
  name.insert(ext, 1, 'A');
  mode = SPLIT_INCREASE;
}
