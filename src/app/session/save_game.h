#pragma once

// Saving the game from the App: the state a save holds, the synchronous save, the background save
// and retry-session tasks with their per-frame poll, the retry session kept beside the saves, the
// saved-sessions catalog the menu shows, and loading a save file. Main thread only; the task
// bodies themselves live in persist/save and never see the App.

#include "persist/save/save_catalog.h"
#include "persist/save/save_tasks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kavel {

struct App;

// The profile of the App's options (the save profile, else the player's name).
std::string currentSaveProfile(const App& app);

// A save or retry task was started and its result not yet taken (finished or not).
bool saveTaskPending(const App& app);
// A save or retry task is still running: pending and its result not ready yet.
bool saveTaskRunning(const App& app);
bool catalogTaskPending(const App& app);

// The world and the renderer's animation state of the loaded level, as a save keeps them.
bool captureSaveState(App& app, SavedLevel& out, std::string& error);
// Writes the game now, on this thread. True when the file was written. worldRefused, when given,
// tells whether the failure was the save's judgement (or capture, or encoding) of the world.
bool saveGameNow(App& app, int64_t price, std::string& error, bool* worldRefused = nullptr);
// Builds the save here and writes it on a thread of its own; true when the task was started.
// worldRefused as for saveGameNow.
bool startAsyncSave(App& app, int64_t price, std::string& error, bool* worldRefused = nullptr);
// The reason a saving zone shows after "Cannot save: " for a failed save: the error as it is (the
// system's words for a file, the price, a save already running), or kZoneSaveRefusedReason for a
// world the save refuses, whose detail is printed on standard error ("save refused: " and error).
std::string zoneSaveFailureReason(bool worldRefused, const std::string& error);
// Writes the in-memory retry session to the profile's retry file on a thread of its own.
bool startAsyncRetry(App& app, std::string& error);
// Once per frame: takes a finished task's result and reports it, else starts the save the world
// asked for. True only when a synchronous save ran in this call.
bool pollSaveTasks(App& app, bool background);
// At shutdown: waits for a pending task, then takes and reports its result with one poll.
void finishSaveTaskAtShutdown(App& app);

// Stores the in-memory retry session in the background; skipped while a task is pending.
void storeRetrySession(App& app);
// On the way into the main menu: brings the in-memory retry session in line with the current
// profile, loading that profile's retry file once per profile.
void refreshRetrySession(App& app);

// Forgets the listed sessions and makes any scan still running stale.
void clearSaveCatalog(App& app);
// Collects a finished scan and starts a new one when the catalog is out of date.
void refreshSaveCatalog(App& app, bool force);

// The thumbnail file of the current frame (the logical 640 x 480 view at 224 x 168), read from
// the back buffer; empty without a window, with a menu page open or without a drawable.
std::vector<uint8_t> captureThumbnail(App& app);
// The selected saved session's thumbnail beside the menu, while the saved-sessions page is open.
void drawSaveThumbnail(App& app);
// "Saving" and one to three dots, turning every 350 ms.
std::string savingIndicatorText(uint64_t nowMs);
// Draws the indicator at the bottom of the logical view while a background save runs.
void drawSavingIndicator(App& app, float viewWidth, float viewHeight, uint64_t nowMs);

// Loads a save file (an empty path: the slot) with every level it holds; the App keeps its level
// when anything fails, with the reason in loadError and loadErrorInSave set when the save file
// itself, not the game data, is at fault.
bool loadSaveGame(App& app, const std::string& path);

} // namespace kavel
