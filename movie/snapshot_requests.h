// The movie's savestate requests: saving its movie snapshot before a
// recording from a snapshot starts, loading it before such a playback
// starts. At most one is outstanding; the recorder asks whether it is still
// pending and whether it went through, and withdraws it when the movie is
// stopped first.
#pragma once
#include <string>

void request_movie_snapshot_save(const std::string& path);
void request_movie_snapshot_load(const std::string& path);
bool movie_snapshot_save_pending();
bool movie_snapshot_load_pending();
// The outcome of the last request carried out.
bool movie_snapshot_request_succeeded();
// Withdraws the outstanding request. One already being carried out cannot
// be withdrawn any more: a snapshot it saves is removed again once written.
// True when a save had already gone through, so that its snapshot is there
// for the caller to remove.
bool withdraw_movie_snapshot_request();
